/*
 * Turns the bytes of a GIFT file into a bank, or into a sorted and capped list of its faults. The
 * size and UTF-8 checks come first, then parsing, conversion to code page 437 and fitting, each
 * step adding to one shared Diagnostics. A single error from any step keeps the bank empty.
 */
#include "gift/reader.h"

#include <algorithm>
#include <string>

#include "gift/convert.h"
#include "gift/fit.h"
#include "gift/parse.h"

namespace gift {

bool Reading::ok() const {
    // The kept list may hold only warnings when the collector filled up before an error came, so
    // the flag counts too.
    if (errors_left_out) return false;
    return std::none_of(diagnostics.begin(), diagnostics.end(),
                        [](const Diagnostic& d) { return !d.warning; });
}

namespace {

// The file's name without its folder and its extension, or a plain word when that leaves nothing to show.
std::string file_topic(std::string_view file_name) {
    // With no "/" the search gives npos, and npos + 1 wraps to 0, keeping the whole name.
    // "a/b.v2.gift" gives "b.v2", and ".gift" gives nothing, so the plain word.
    file_name = file_name.substr(file_name.find_last_of('/') + 1);
    file_name = file_name.substr(0, file_name.find_last_of('.'));
    Diagnostics ignored;
    if (file_name.empty() || !checked_utf8(file_name, ignored)) return "Preguntas";
    return std::string(file_name);
}

}  // namespace

Reading read_bank(std::string_view bytes, const ReadOptions& options) {
    Reading reading;
    Diagnostics diagnostics(options.strict);
    if (bytes.size() > max_file_bytes) {
        diagnostics.error({}, "el fichero ocupa más de " + std::to_string(max_file_bytes / (1024 * 1024)) +
                                  " MiB, el máximo que se lee: repártalo en varios ficheros");
    } else if (const auto text = checked_utf8(bytes, diagnostics)) {
        const std::string topic = file_topic(options.file_name);
        Bank bank = fit(to_cp437(parse(*text, topic, diagnostics), diagnostics), diagnostics);
        // Under strict, a question left out is already an error, so this adds nothing then.
        if (bank.categories.empty() && !diagnostics.has_errors()) {
            if (diagnostics.left_out() == 0)
                diagnostics.error({},
                                  "el fichero no tiene ninguna pregunta: cada pregunta lleva su enunciado y "
                                  "sus respuestas entre «{» y «}»");
            else
                diagnostics.error({},
                                  "no queda ninguna pregunta que presentar: los avisos dicen por qué se deja "
                                  "fuera cada una");
        }
        if (!diagnostics.has_errors()) reading.bank = std::move(bank);
    }
    reading.questions_left_out = diagnostics.left_out();

    std::vector<Diagnostic> all = diagnostics.list();
    // Findings at one place stay in the order they were made; those on the whole file carry 1:1.
    std::stable_sort(all.begin(), all.end(), [](const Diagnostic& a, const Diagnostic& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    std::size_t errors = 0, warnings = 0;
    for (Diagnostic& d : all) {
        std::size_t& kept = d.warning ? warnings : errors;
        // Each kind has its own cap: 25 warnings and 3 errors keep 20 and 3, and set only
        // warnings_left_out.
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
