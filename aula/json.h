#pragma once

#include <string>
#include <string_view>

// The little JSON the teacher's page reads, written by hand: texts escaped, numbers as they are.
namespace aula {

// `text` as a JSON string, quotes included; its bytes are UTF-8 already checked.
void append_json(std::string& out, std::string_view text);

}  // namespace aula
