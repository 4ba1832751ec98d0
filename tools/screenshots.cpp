// Writes pictures of the program's own screens: each scene plays keys on the scripted device and is taken
// at the moment its keys run out, the program then waiting for the next one.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "console/console.h"
#include "console/scripted_device.h"
#include "src/banco.h"
#include "src/menu1.h"
#include "src/presenta.h"
#include "src/trivel1.h"
#include "tools/svg_screen.h"

namespace {

// The topic of the question and score scenes, by its selection code and its data.
constexpr int shown_code = 12;
const tema& shown_topic = temas_geografi[2];

void blank_screen() {
    textbackground(0);
    clrscr();
    cursor_off();
}

void play_title() {
    blank_screen();
    titulo();
    continuar();
}

void play_menu() {
    blank_screen();
    opcion_menu(menu_principal);
}

void play_topic() {
    blank_screen();
    lanza_tema(shown_code);
}

console::KeyScript menu_keys() { return console::KeyScript().text("3").down(2); }

console::KeyScript question_keys() { return console::KeyScript().down(2); }

// One wrong answer and the right one, a skipped question, the right answer: the score then reads 1 and 1.
console::KeyScript score_keys() {
    const auto right = [](int question) { return shown_topic.correcta[question].exacto; };
    console::KeyScript keys;
    keys.down((right(0) + 1) % 5).enter();
    keys.down(right(0)).enter().text("c");
    keys.escape();
    keys.down(right(2)).enter();
    return keys;
}

struct Scene {
    const char* file;
    console::KeyScript (*keys)();
    void (*play)();
};

const Scene scenes[] = {
    {"titulo.svg", [] { return console::KeyScript(); }, play_title},
    {"menu.svg", menu_keys, play_menu},
    {"pregunta.svg", question_keys, play_topic},
    {"resultado.svg", score_keys, play_topic},
};

// The screen the pupil sees when the scene's keys have run out; false when the scene ended before that.
bool shoot(const Scene& scene, console::CellScreen& shot) {
    console::ScriptedDevice device(scene.keys());
    console::attach(device);
    try {
        scene.play();
    } catch (const console::ScriptEnded&) {
        shot = console::screen();
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " FOLDER\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    for (const Scene& scene : scenes) {
        console::CellScreen shot;
        if (!shoot(scene, shot)) {
            std::cerr << scene.file << ": the scene ended before its keys ran out\n";
            return 1;
        }
        std::ofstream out(folder / scene.file, std::ios::binary);
        out << tools::svg_screen(shot);
        if (!out) {
            std::cerr << (folder / scene.file).string() << ": cannot write\n";
            return 1;
        }
    }
    return 0;
}
