#include "trivel1.h"

// Until a loaded bank plays, a good one starts the program's own questions.
int trivel1(const gift::Bank&) { return trivel1(); }
