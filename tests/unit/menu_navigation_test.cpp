/*
 * Plays scripted keys and clicks through `opcion_menu`, then checks what it returns and what it
 * leaves on the screen. A table pairs each script with a menu record, an expected code and an
 * expected view; one parameterised test runs the rows and reads the view back from the cells with
 * `read_view`. A script that runs out makes the console throw, which is how a menu still waiting
 * for keys can be looked at. The last tests use a fixture over the main menu alone and check
 * single cells, announcements and whole lines.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "console/scripted_device.h"
#include "menu_view.h"
#include "src/menu1.h"
#include "src/trivel1.h"
#include "test_helpers.h"

namespace {

using console::KeyScript;
using console::ScanCode;
using test_helpers::PrintTo;

constexpr std::optional<int> still_waiting = std::nullopt;
// This is the bar with its labels all plain and no list, not an empty screen: `coherent` is true
// here, and `read_view` clears it as soon as one label is missing.
constexpr MenuView nothing_shown{};

// Also stands for a menu opened on an entry that has no list, because `read_view` reports a list
// only where there are topics. The rows named OpenWithoutList tell the two states apart by the
// keys that follow.
MenuView bar(int i) { return {i, -1, -1, true}; }
MenuView open(int i, int j) { return {i, i, j, true}; }

// Three bar entries: the first with a list of four, the second without a list, the third with a list of two
// and a hot key stored in lower case.
menus small_menu() {
    menus m{};
    std::memcpy(m.titulo, "Prueba", 6);
    m.posi = 1;
    std::strcpy(m.consigna, "Elija");
    m.posiconsigna = 1;
    m.num_opciones = 3;
    // String literals live as long as the program, so pointers to them stay valid after these
    // local arrays are gone.
    const char* labels[3] = {"A.Uno", "B.Dos", "c.Tres"};
    const std::int16_t columns[3] = {3, 15, 28};
    const std::int16_t counts[3] = {4, 0, 2};
    // Each text is ten characters, the `ancho` set below, and its digit stands at index 1, where
    // `read_view` looks for the hot key. The second row is empty to match its count of 0.
    const char* texts[3][4] = {
        {" 1.Alfa   ", " 2.Beta   ", " 3.Gamma  ", " 4.Delta  "}, {}, {" 1.Rojo   ", " 2.Verde  "}};
    for (int i = 0; i < 3; ++i) {
        m.iniciales[i] = labels[i][0];
        m.opciones[i] = labels[i];
        m.columnas[i] = m.posiciones[i] = columns[i];
        m.ancho[i] = 10;
        m.num_subopciones[i] = counts[i];
        for (int j = 0; j < counts[i]; ++j) {
            m.subiniciales[i][j] = static_cast<char>('1' + j);
            m.subopciones[i][j] = texts[i][j];
        }
    }
    return m;
}

// The same menu with hot keys that two entries share, in the bar and in the first list.
menus menu_with_shared_keys() {
    menus m = small_menu();
    m.iniciales[2] = 'A';
    // The second and fourth topics of the first list now both answer to 2; the code expected is 1,
    // the lower index.
    m.subiniciales[0][3] = '2';
    return m;
}

struct Road {
    const char* name;
    const menus* menu;
    KeyScript keys;
    std::optional<int> code;  // still_waiting: the keys ran out with the menu waiting for more
    MenuView view;            // what the screen shows afterwards
};

// These records are at namespace scope because the rows below point at them until the last test
// has run.
const menus main_menu = menu_principal;
const menus small = small_menu();
const menus shared_keys = menu_with_shared_keys();

KeyScript keys() { return {}; }

// A choice is expected as ten times the bar index plus the list index, both from 0: keys 4, Down,
// Enter give 3 * 10 + 1 = 31. A bar hot key carries the current list index along, hence 13 after
// three Downs, Esc and B. The hot key rows fit a match on the stored character or on the code 32
// above it: 1 is 49 and Q is 81, A is 65 and a is 97, while a stored c is not matched by C.
const Road roads[] = {
    // Main menu: cursor keys, Enter and Esc.
    {"EscFirstLeaves", &main_menu, keys().escape(), -1, nothing_shown},
    {"RightMovesAlongTheBar", &main_menu, keys().right(5), still_waiting, bar(5)},
    {"RightOnTheSixthWrapsToTheFirst", &main_menu, keys().right(6), still_waiting, bar(0)},
    {"LeftOnTheFirstWrapsToTheSixth", &main_menu, keys().left(), still_waiting, bar(5)},
    {"UpAndDownWithNoListChangeNothing", &main_menu, keys().up().down().right().down().up(), still_waiting,
     bar(1)},
    {"EnterOpensOnTheFirstEntry", &main_menu, keys().enter(), still_waiting, open(0, 0)},
    {"EnterEnterChoosesTheFirstTopic", &main_menu, keys().enter(2), 0, nothing_shown},
    {"DownMovesDownTheList", &main_menu, keys().enter().down(4), still_waiting, open(0, 4)},
    {"DownOnTheFifthWrapsToTheFirst", &main_menu, keys().enter().down(5), still_waiting, open(0, 0)},
    {"UpOnTheFirstWrapsToTheFifth", &main_menu, keys().enter().up(), still_waiting, open(0, 4)},
    {"EscInAListOnlyClosesIt", &main_menu, keys().enter().escape(), still_waiting, bar(0)},
    {"SecondEscLeaves", &main_menu, keys().enter().escape(2), -1, nothing_shown},
    {"ReopenedListKeepsItsEntry", &main_menu, keys().enter().down(2).escape().enter(), still_waiting,
     open(0, 2)},
    {"RightAfterClosingStartsTheNextListOnTop", &main_menu, keys().enter().down(2).escape().right().enter(),
     still_waiting, open(1, 0)},
    {"RightInAListOpensTheNextOnTop", &main_menu, keys().enter().down(3).right(), still_waiting, open(1, 0)},
    {"LeftInTheFirstListOpensTheSixth", &main_menu, keys().enter().left(), still_waiting, open(5, 0)},
    {"RightInTheSixthListOpensTheFirst", &main_menu, keys().text("6").right(), still_waiting, open(0, 0)},
    {"MovingAlongTheBarThenDownChooses", &main_menu, keys().enter().down().right().down().enter(), 11,
     nothing_shown},
    {"SecondEntryOfTheFourthList", &main_menu, keys().text("4").down().enter(), 31, nothing_shown},
    // Main menu: hot keys.
    {"BarHotKeyKeepsTheListEntry", &main_menu, keys().enter().down(2).escape().text("2"), still_waiting,
     open(1, 2)},
    {"BarHotKeyThenEnter", &main_menu, keys().enter().down(2).escape().text("2").enter(), 12, nothing_shown},
    {"BarHotKeyOpensItsList", &main_menu, keys().text("4"), still_waiting, open(3, 0)},
    {"ListHotKeyChoosesWithoutEnter", &main_menu, keys().text("43"), 32, nothing_shown},
    {"SixInAnOpenListDoesNothing", &main_menu, keys().enter().text("6"), still_waiting, open(0, 0)},
    {"DigitsInAnOpenListChooseInIt", &main_menu, keys().enter().text("63"), 2, nothing_shown},
    {"FiveInTheSecondListChoosesItsFifth", &main_menu, keys().text("265"), 14, nothing_shown},
    {"OneInTheFifthListIsNotTheFirstBarEntry", &main_menu, keys().text("51"), 40, nothing_shown},
    {"DigitsThatAreNoHotKeyDoNothing", &main_menu, keys().text("07"), still_waiting, bar(0)},
    {"QToVAreTheBarHotKeys", &main_menu, keys().text("Q"), still_waiting, open(0, 0)},
    {"VIsTheSixthBarHotKey", &main_menu, keys().text("V"), still_waiting, open(5, 0)},
    {"RThenSChooseLikeTwoThenThree", &main_menu, keys().text("RS"), 12, nothing_shown},
    {"UIsTheFifthListHotKey", &main_menu, keys().text("VU"), 54, nothing_shown},
    {"VMatchesNoListEntry", &main_menu, keys().text("TV"), still_waiting, open(3, 0)},
    {"WAndLowerCaseQMatchNothing", &main_menu, keys().text("Wq"), still_waiting, bar(0)},
    {"CapitalMIsRight", &main_menu, keys().text("M"), still_waiting, bar(1)},
    {"CapitalKIsLeft", &main_menu, keys().text("K"), still_waiting, bar(5)},
    {"CapitalHWithNoListDoesNothing", &main_menu, keys().text("HP"), still_waiting, bar(0)},
    {"CapitalPIsDownInAList", &main_menu, keys().text("1P"), still_waiting, open(0, 1)},
    {"CapitalHIsUpInAList", &main_menu, keys().text("1H"), still_waiting, open(0, 4)},
    {"CapitalMInAListOpensTheNext", &main_menu, keys().text("1M"), still_waiting, open(1, 0)},
    {"PageDownHasTheCodeOfQ", &main_menu, keys().key(ScanCode::page_down), still_waiting, open(0, 0)},
    {"DeleteHasTheCodeOfS", &main_menu, keys().key(ScanCode::del).key(ScanCode::del), 22, nothing_shown},
    // A bar entry without a list, a shorter list and a lower-case hot key.
    {"HotKeyOfAnEntryWithoutListChoosesIt", &small, keys().text("b"), 10, nothing_shown},
    {"EnterOnAnEntryWithoutListChoosesIt", &small, keys().right().enter(), 10, nothing_shown},
    {"HotKeyCarriesTheListEntryToAnEntryWithoutList", &small, keys().enter().down(3).escape().text("B"), 13,
     nothing_shown},
    {"HotKeyCarriesTheListEntryIntoAShorterListAsItsLast", &small, keys().enter().down(3).escape().text("c"),
     still_waiting, open(2, 1)},
    {"ClampedEntryIsTheOneChosen", &small, keys().enter().down(3).escape().text("c").enter(), 21,
     nothing_shown},
    {"LowerCaseHotKeyIgnoresUpperCase", &small, keys().text("C"), still_waiting, bar(0)},
    {"LeftFromTheFirstReachesTheLast", &small, keys().left().enter(), still_waiting, open(2, 0)},
    // Open on the bar entry without a list: Left and Right move on, Up and Down do nothing, Esc closes,
    // Enter chooses, and the bar's hot keys do not apply.
    {"OpenWithoutListUpAndDownDoNothing", &small, keys().enter().right().up().down(), still_waiting, bar(1)},
    {"OpenWithoutListEnterChooses", &small, keys().enter().down().right().enter(), 10, nothing_shown},
    {"OpenWithoutListRightOpensTheNext", &small, keys().enter().right(2), still_waiting, open(2, 0)},
    {"OpenWithoutListLeftOpensThePrevious", &small, keys().enter().down().right().left(), still_waiting,
     open(0, 0)},
    {"OpenWithoutListBarHotKeysDoNothing", &small, keys().enter().right().text("a1"), still_waiting, bar(1)},
    {"OpenWithoutListEscGoesBackToClosed", &small, keys().enter().right().escape().text("a"), still_waiting,
     open(0, 0)},
    {"OpenWithoutListEscThenEscLeaves", &small, keys().enter().right().escape(2), -1, nothing_shown},
    // A click on a category or on a topic of the open list is its digit; anywhere else, nothing.
    {"ClickOnACategoryOpensItsList", &main_menu, keys().click(30, 3), still_waiting, open(2, 0)},
    {"ClickOnATopicOfTheOpenListChoosesIt", &main_menu, keys().click(37, 3).click(45, 8), 22, nothing_shown},
    {"ClickOnACategoryWithAListOpenOpensThatOneAsItsDigit", &main_menu, keys().enter().down().click(52, 3),
     still_waiting, open(3, 1)},
    {"ClickOnTheSixthListStartsItsLastTopic", &main_menu, keys().text("6").click(79, 10), 54, nothing_shown},
    {"ClicksBesideTheBarAndTheListDoNothing", &main_menu,
     keys().click(13, 3).click(3, 2).click(3, 6).enter().click(21, 6).click(2, 6).click(3, 11), still_waiting,
     open(0, 0)},
    // Hot keys shared by two entries: the first one wins.
    {"SharedBarHotKeyTakesTheFirst", &shared_keys, keys().right(2).text("a"), still_waiting, open(0, 0)},
    {"SharedListHotKeyTakesTheFirst", &shared_keys, keys().enter().down(3).text("2"), 1, nothing_shown},
};

class MenuRoads : public ::testing::TestWithParam<Road> {};

TEST_P(MenuRoads, ReturnAndScreenFollowTheKeys) {
    const Road& road = GetParam();
    console::ScriptedDevice device{road.keys};
    console::attach(device);
    textbackground(0);
    clrscr();
    // A copy, because the menu draws on the live screen and these cells are compared with it at
    // the end.
    const console::CellScreen blank = console::screen();
    const menus& menu = *road.menu;
    std::array<unsigned char, sizeof(menus)> record_before;
    std::memcpy(record_before.data(), &menu, sizeof(menus));

    std::optional<int> code;
    try {
        // If the script ends first, `code` stays empty and the screen keeps its last state for the
        // checks below.
        code = opcion_menu(menu);
    } catch (const console::ScriptEnded&) {
    }

    const console::CellScreen& screen = console::screen();
    EXPECT_EQ(code, road.code);
    EXPECT_EQ(read_view(screen, menu), road.view);
    // A menu that returned too early would leave keys unread.
    EXPECT_EQ(device.keys_left(), 0u);
    EXPECT_EQ(std::memcmp(record_before.data(), &menu, sizeof(menus)), 0) << "the caller's record changed";
    // The cursor is expected back only after a choice: it is hidden while the menu waits and after
    // leaving with -1.
    EXPECT_EQ(screen.cursor_shape().visible(), code.has_value() && *code != -1);
    if (code.has_value()) {
        // Lists start at row 5 and the instruction line is at row 24, so the rows between must be
        // as blank as before. The bar in row 3 is left out because it stays.
        for (int row = 5; row <= 23; ++row) {
            for (int column = 1; column <= 80; ++column) {
                ASSERT_EQ(screen.at(column, row), blank.at(column, row))
                    << "a list is left at " << column << "," << row;
            }
        }
    }
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(KeyScripts, MenuRoads, ::testing::ValuesIn(roads),
                         [](const auto& info) { return std::string(info.param.name); });

class MainMenuScreen : public ::testing::Test {
  protected:
    void run(const KeyScript& keys) {
        device.type(keys);
        console::attach(device);
        textbackground(0);
        clrscr();
        // Scripts given here must leave the menu waiting; one that chooses or leaves would make it
        // return and fail this line.
        EXPECT_THROW(opcion_menu(menu_principal), console::ScriptEnded);
    }
    const console::CellScreen& screen() { return console::screen(); }
    console::ScriptedDevice device;
};

// Row 10 is the fifth topic, 6 + 4, and column 16 is the key's place, one past the start of the
// text. Plain, that cell shows the stored hot key, 5; highlighted, it shows the text as stored,
// which says 4. Up from the first topic wraps to the fifth.
TEST_F(MainMenuScreen, FifthEntryOfTheSecondListShowsFivePlainAndFourHighlighted) {
    run(keys().text("2"));
    EXPECT_EQ(screen().at(16, 10), (console::Cell{'5', list_key_plain}));
    run(keys().text("2").up());
    EXPECT_EQ(screen().at(16, 10), (console::Cell{'4', highlighted}));
}

// Two texts and the first bar entry come before any key. Right, Enter and Down add one text each,
// and Left with a list open adds two, the new bar entry and its first topic: 3 + 3 + 2 = 8.
TEST_F(MainMenuScreen, SaysTheHeaderTheInstructionAndEachEntryTheBarsReach) {
    run(keys().right().enter().down().left());
    EXPECT_EQ(test_helpers::said(device.announcements()),
              (std::vector<std::string>{"EJERCICIOS DE TRIVELMANDUSA_1 Preguntas de cultura general",
                                        "Pulse su opción, o utilice las teclas de cursor. Esc para salir",
                                        "1.HISTORIA", "2.GEOGRAFIA", "1.Universo", "2.G.Física", "1.HISTORIA",
                                        "1.Prehistoria"}));
}

TEST_F(MainMenuScreen, HeaderFillsRowOneAndTheInstructionLineEndsAtColumn79) {
    run(keys());
    const std::string title = console::cp437_from_utf8("            EJERCICIOS DE TRIVELMANDUSA_1  ");
    for (int column = 1; column <= 80; ++column) {
        const auto shown = screen().at(column, 1);
        const auto stored = static_cast<unsigned char>(menu_principal.titulo[column - 1]);
        ASSERT_EQ(shown, (console::Cell{stored, 0x1E})) << column;
        ASSERT_GE(stored, ' ') << column;
        if (column <= 43) {
            ASSERT_EQ(stored, static_cast<unsigned char>(title[column - 1])) << column;
        }
    }
    const std::string instruction = console::cp437_from_utf8(
        "        Pulse su opción, o utilice las teclas de cursor.  Esc para salir       ");
    // In code page 437 the accented letter is one byte, so the size counts columns; in UTF-8 it
    // would be 80.
    ASSERT_EQ(instruction.size(), 79u);
    EXPECT_TRUE(shows(screen(), 1, 24, instruction.c_str(), white_on_blue));
    EXPECT_EQ(screen().at(80, 24), (console::Cell{' ', 0x07}));
}

}  // namespace
