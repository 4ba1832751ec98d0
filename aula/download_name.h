#pragma once

#include <string>
#include <string_view>

#include "resultados/events.h"

// What a report downloaded from the teacher's page is called: after its class, so that a folder of them
// reads as a list of classes.
namespace aula {

// «2.º B – 2027-01-04.xlsx»: the class's name and the day it started (unless the name has it already), with
// what a file name cannot hold on any system replaced by «-».
std::string report_file_name(std::string_view class_name, resultados::UnixMillis started,
                             std::string_view extension);

// The Content-Disposition header that saves a download under that name: a plain ASCII name for clients
// that know no better, and the name itself, in UTF-8, as filename* (RFC 5987).
std::string attachment(std::string_view file_name);

}  // namespace aula
