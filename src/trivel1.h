#pragma once

#include "declara.h"
#include "gift/bank.h"

// The main menu: six categories of five topics each.
extern const menus menu_principal;

// Runs the topic of a selection code under its heading; a code without a topic does nothing at all.
void lanza_tema(int rr);

// The whole program from start-up to exit; the result is the exit status.
int trivel1();

// The same program on a teacher's bank, already read and checked.
int trivel1(const gift::Bank& banco);
