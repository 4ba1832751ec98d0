// libFuzzer target for the GIFT reader. Whatever a file holds, the reader must never crash or hang, must
// report every fault and every question it leaves out at a place in the file, strict must turn every
// warning into an error, and a bank it accepts must fit the screen and survive being written out and read
// again unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "gift/convert.h"
#include "gift/reader.h"
#include "gift/writer.h"

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

bool is_utf8(std::string_view text) {
    gift::Diagnostics ignored;
    const auto checked = gift::checked_utf8(text, ignored);
    return checked && checked->size() == text.size();
}

void check_fits(const gift::Bank& bank) {
    check(!bank.categories.empty() && bank.categories.size() <= gift::max_categories);
    std::size_t bar = 0;
    for (const gift::Category& category : bank.categories) {
        check(!category.name.empty());
        bar += 2 + category.name.size();
        check(!category.topics.empty() && category.topics.size() <= gift::max_topics);
        for (const gift::Topic& topic : category.topics) {
            check(!topic.name.empty() && topic.name.size() <= gift::topic_name_width);
            check(!topic.questions.empty());
            for (const gift::Question& question : topic.questions) {
                check(question.line1.size() <= gift::statement_width);
                check(question.line2.size() <= gift::statement_width);
                check(!question.line1.empty() || !question.line2.empty());
                check(question.options.size() >= gift::min_options &&
                      question.options.size() <= gift::max_options);
                check(question.right >= 0 && question.right < static_cast<int>(question.options.size()));
                for (const std::string& option : question.options)
                    check(!option.empty() && option.size() <= gift::option_width);
                if (question.keep_order)
                    check(question.options == std::vector<std::string>{"Verdadero", "Falso"});
            }
        }
    }
    check(bar + bank.categories.size() - 1 <= gift::bar_width);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    const gift::Reading reading = gift::read_bank(file);

    const int lines = static_cast<int>(std::count(file.begin(), file.end(), '\n') +
                                       std::count(file.begin(), file.end(), '\r') + 1);
    std::size_t errors = 0;
    for (const gift::Diagnostic& d : reading.diagnostics) {
        check(d.line >= 1 && d.line <= lines && d.column >= 1 && d.column <= static_cast<int>(size) + 1);
        check(!d.message.empty() && is_utf8(d.message));
        errors += d.warning ? 0 : 1;
    }
    check(errors <= gift::max_reported);
    // Strict, the same file reads the same way or not at all, and never with a warning.
    const gift::Reading strict = gift::read_bank(file, {.strict = true});
    for (const gift::Diagnostic& d : strict.diagnostics) check(!d.warning);
    if (strict.ok()) check(strict.bank == reading.bank && reading.diagnostics.empty());

    if (!reading.ok()) {
        check(reading.bank.categories.empty());
        check(errors > 0 || reading.errors_left_out);
        return 0;
    }
    check_fits(reading.bank);
    const gift::Reading again = gift::read_bank(gift::write_gift(reading.bank));
    check(again.ok() && again.diagnostics.empty());
    check(again.bank == reading.bank);
    return 0;
}
