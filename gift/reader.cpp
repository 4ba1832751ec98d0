#include "gift/reader.h"

#include <algorithm>

#include "gift/convert.h"
#include "gift/fit.h"
#include "gift/parse.h"

namespace gift {

bool Reading::ok() const {
    if (errors_left_out) return false;
    return std::none_of(diagnostics.begin(), diagnostics.end(),
                        [](const Diagnostic& d) { return !d.warning; });
}

Reading read_bank(std::string_view bytes) {
    Reading reading;
    Diagnostics diagnostics;
    if (bytes.size() > max_file_bytes) {
        diagnostics.error({}, "el fichero ocupa más de " + std::to_string(max_file_bytes / (1024 * 1024)) +
                                  " MiB, el máximo que se lee: repártalo en varios ficheros");
    } else if (const auto text = checked_utf8(bytes, diagnostics)) {
        const ParsedBank parsed = parse(*text, diagnostics);
        if (parsed.categories.empty() && !diagnostics.has_errors())
            diagnostics.error({},
                              "el fichero no tiene ninguna pregunta: cada pregunta lleva su enunciado y "
                              "sus respuestas entre «{» y «}»");
        Bank bank = fit(to_cp437(parsed, diagnostics), diagnostics);
        if (!diagnostics.has_errors()) reading.bank = std::move(bank);
    }

    std::vector<Diagnostic> all = diagnostics.list();
    std::stable_sort(all.begin(), all.end(), [](const Diagnostic& a, const Diagnostic& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    std::size_t errors = 0, warnings = 0;
    for (Diagnostic& d : all) {
        std::size_t& kept = d.warning ? warnings : errors;
        if (kept++ < max_reported) {
            reading.diagnostics.push_back(std::move(d));
        } else {
            (d.warning ? reading.warnings_left_out : reading.errors_left_out) = true;
        }
    }
    // A full collector may have dropped the last errors; the file is bad all the same.
    if (diagnostics.has_errors() && errors == 0) reading.errors_left_out = true;
    return reading;
}

std::string to_string(const Diagnostic& d) {
    return std::to_string(d.line) + ":" + std::to_string(d.column) + ": " + (d.warning ? "aviso: " : "") +
           d.message;
}

}  // namespace gift
