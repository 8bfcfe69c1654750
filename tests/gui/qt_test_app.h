// The one QApplication of the GUI tests, made on first use (offscreen unless told otherwise), and
// helpers that let the GUI thread run while a condition is awaited.
#pragma once

#include <chrono>
#include <functional>

class QApplication;

QApplication& Test_App();

// Runs the event loop until done() holds or the limit passes; the result of done().
bool Pump_Until(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::milliseconds(10000));
// Runs the event loop for a while.
void Pump_For(std::chrono::milliseconds period);
