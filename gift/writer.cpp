#include "gift/writer.h"

#include <algorithm>
#include <string_view>

#include "gift/convert.h"
#include "gift/text.h"

namespace gift {
namespace {

std::string escaped(std::string_view cp437) {
    std::string out;
    for (char byte : from_cp437(cp437)) {
        if (is_escapable(byte)) out.push_back('\\');
        out.push_back(byte);
    }
    return out;
}

// A name in a category path, where "/" separates the parts and "//" stands for a "/" of the name.
std::string path_part(std::string_view cp437) {
    std::string out;
    for (char byte : from_cp437(cp437)) {
        out.push_back(byte);
        if (byte == '/') out.push_back('/');
    }
    return out;
}

}  // namespace

std::string write_gift(const Bank& bank) {
    std::string out;
    for (const Category& category : bank.categories) {
        for (const Topic& topic : category.topics) {
            out +=
                "$CATEGORY: $course$/top/" + path_part(category.name) + "/" + path_part(topic.name) + "\n\n";
            int number = 0;
            for (const Question& question : topic.questions) {
                out += "::" + escaped(topic.name) + " " + std::to_string(++number) + "::";
                std::string statement = escaped(question.line1);
                if (!question.line2.empty()) statement += "\\n" + escaped(question.line2);
                // A statement that begins like a format tag would be taken for one, and a "<" could start
                // HTML, where no tag says the text is plain; its answers take its format.
                const bool less_than = std::any_of(
                    question.options.begin(), question.options.end(),
                    [](const std::string& option) { return option.find('<') != std::string::npos; });
                if (statement.starts_with("[") || less_than || statement.find('<') != std::string::npos)
                    out += "[plain]";
                out += statement + " {";
                if (question.keep_order) {
                    out += question.right == 0 ? "TRUE" : "FALSE";
                } else {
                    out += "\n";
                    for (std::size_t i = 0; i < question.options.size(); ++i) {
                        const std::string option = escaped(question.options[i]);
                        // A leading "%" could read as a weight and a "[" as a format tag.
                        out += std::string(static_cast<int>(i) == question.right ? "\t=" : "\t~") +
                               (option.starts_with("%") || option.starts_with("[") ? "[plain]" : "") +
                               option + "\n";
                    }
                }
                out += "}\n\n";
            }
        }
    }
    return out;
}

}  // namespace gift
