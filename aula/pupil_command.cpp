/*
 * Turns a PupilCommand into command-line arguments and back, with both directions sharing the same
 * option names. An option with a value travels as two arguments, so a path or name with spaces
 * needs no quoting. Fields left at their defaults are not written, and the reader starts from a
 * default PupilCommand, so what is absent comes back as it was.
 */
#include "aula/pupil_command.h"

#include <charconv>
#include <string_view>

namespace aula {

namespace {

constexpr std::string_view bank_option = "--preguntas";
constexpr std::string_view bank_name_option = "--nombre-del-banco";
constexpr std::string_view per_topic_option = "--por-tema";
constexpr std::string_view no_shuffle_option = "--sin-barajar";

std::optional<int> whole_number(std::string_view text) {
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars stops at the first character that is no digit without calling it an error: "12x"
    // gives 12, and only the end check refuses it. Empty text and numbers beyond int fail by the
    // error code.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return number;
}

}  // namespace

std::vector<std::string> pupil_arguments(const PupilCommand& command) {
    std::vector<std::string> arguments;
    if (command.bank) {
        arguments.emplace_back(bank_option);
        arguments.push_back(*command.bank);
    }
    if (command.bank_name) {
        arguments.emplace_back(bank_name_option);
        arguments.push_back(*command.bank_name);
    }
    if (command.per_topic) {
        arguments.emplace_back(per_topic_option);
        arguments.push_back(std::to_string(*command.per_topic));
    }
    if (!command.shuffle) arguments.emplace_back(no_shuffle_option);
    return arguments;
}

std::optional<PupilCommand> read_pupil_arguments(const std::vector<std::string>& arguments) {
    PupilCommand command;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == no_shuffle_option) {
            command.shuffle = false;
            continue;
        }
        // With no value after it, the option falls through to the refusal below, as its name
        // matches neither text option.
        if (argument == per_topic_option && i + 1 < arguments.size()) {
            command.per_topic = whole_number(arguments[++i]);
            if (!command.per_topic) return std::nullopt;
            continue;
        }
        std::optional<std::string>* value = argument == bank_option        ? &command.bank
                                            : argument == bank_name_option ? &command.bank_name
                                                                           : nullptr;
        if (value == nullptr || i + 1 == arguments.size()) return std::nullopt;
        *value = arguments[++i];
    }
    return command;
}

}  // namespace aula
