/*
 * Checks that the command line the server writes for a pupil's program is read back as the same
 * settings, and that anything else is refused. One test goes there and back, one fixes the exact
 * words and one tries bad input.
 */
#include "aula/pupil_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using aula::PupilCommand;
using Arguments = std::vector<std::string>;

// The bank named «--sin-barajar» shows that the word after an option that takes a value is that
// value, even when it looks like an option.
TEST(PupilCommand, WhatTheServerWritesThePupilsProgramReadsBack) {
    const PupilCommand commands[] = {
        {},
        {.shuffle = false},
        {.bank = "/proc/self/fd/4", .bank_name = "historia.gift", .per_topic = 5},
        {.bank = "/proc/self/fd/4",
         .bank_name = "--sin-barajar",
         .shuffle = false},  // a file named like an option
        {.bank = "/proc/self/fd/4", .bank_name = "", .shuffle = true},
    };
    for (const PupilCommand& command : commands) {
        const Arguments arguments = aula::pupil_arguments(command);
        SCOPED_TRACE(testing::PrintToString(arguments));
        EXPECT_EQ(aula::read_pupil_arguments(arguments), command);
    }
}

// Going there and back would still succeed if writer and reader changed together, so the words and
// their order are fixed here.
TEST(PupilCommand, TheArgumentsAreTheOnesThePupilsProgramHasAlwaysRead) {
    EXPECT_EQ(aula::pupil_arguments({}), Arguments{});
    EXPECT_EQ(
        aula::pupil_arguments({.bank = "/proc/self/fd/4", .bank_name = "mi banco.gift", .shuffle = false}),
        (Arguments{"--preguntas", "/proc/self/fd/4", "--nombre-del-banco", "mi banco.gift",
                   "--sin-barajar"}));
}

TEST(PupilCommand, AnythingTheServerNeverWritesIsRefused) {
    const Arguments refused[] = {
        {"--preguntas"},  // no value
        {"--nombre-del-banco"},    {"--por-tema"}, {"--por-tema", "tres"},
        {"--por-tema", "3x"},      {"--barajar"},  // not an option of the pupil's program
        {"historia.gift"},                         // nothing but options
        {"--sin-barajar", "otro"}, {"-p", "x"},
    };
    // One bad word refuses the whole line, even after a good option, and a number must be used up
    // entirely: «3x» is not 3.
    for (const Arguments& arguments : refused) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        EXPECT_EQ(aula::read_pupil_arguments(arguments), std::nullopt);
    }
}

}  // namespace
