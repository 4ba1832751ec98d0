/*
 * Checks the name a class report is downloaded under and the header that carries it. The fixture
 * fixes the time zone, because the day in the name depends on it.
 */
#include "aula/download_name.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// 2027-01-04 at noon, in UTC, as the tests' clock reads it.
constexpr resultados::UnixMillis monday_noon = 1'799'064'000'000;

class DownloadName : public ::testing::Test {
  protected:
    void SetUp() override {
        // The C library takes up the new TZ only at tzset(), so the order matters. The setting
        // outlives the test, as the whole process shares it.
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

TEST_F(DownloadName, IsTheClassAndItsDayWithWhatAFileNameCannotHoldReplaced) {
    struct Case {
        const char* class_name;
        const char* file;
    };
    const Case cases[] = {
        {"2.º B", "2.º B – 2027-01-04.xlsx"},
        {"2027-01-04 10:32", "2027-01-04 10-32.xlsx"},  // a class named after its start says its day already
        {"Física/Química: \"grupo\" A*", "Física-Química- -grupo- A- – 2027-01-04.xlsx"},
        {"..\\..\\etc", "-..-etc – 2027-01-04.xlsx"},
        {" . ", "clase – 2027-01-04.xlsx"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(aula::report_file_name(c.class_name, monday_noon, "xlsx"), c.file) << c.class_name;
}

TEST_F(DownloadName, TheHeaderCarriesAnAsciiNameAndTheUtf8OneEncoded) {
    // The plain name has one underscore for each character outside ASCII, not for each byte: º
    // takes two bytes and gives one. The encoded name escapes every byte of it, as %C2%BA.
    EXPECT_EQ(aula::attachment("2.º B – 2027-01-04.csv"),
              "attachment; filename=\"2._ B _ 2027-01-04.csv\"; "
              "filename*=UTF-8''2.%C2%BA%20B%20%E2%80%93%202027-01-04.csv");
    EXPECT_EQ(aula::attachment("1B.xlsx"), "attachment; filename=\"1B.xlsx\"; filename*=UTF-8''1B.xlsx");
}

}  // namespace
