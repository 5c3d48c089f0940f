#pragma once
// The interval window as the rest of the program reaches it: the main
// window's routing opens it from the intervals block, and its "Tessiture" and
// "Voir Exemple" items open the range dialog and the quotation window.

namespace vocaris {

struct TSpanivoHooks;

// The range dialog and the quotation window for the interval window's items.
TSpanivoHooks DefaultSpanivoHooks();

// The intervals block of the main window opens TForm_Spanivo in free practice
// for the logged-in pupil; the curriculum session opens it for interval and
// harmony cycles (OpenIntervalCycle).
void RegisterIntervalWindow();

}  // namespace vocaris
