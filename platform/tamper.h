// Tamper reports: the store, protected values and the speed-hack detector call
// ReportTampering; the game registers the reaction once at start-up.
#pragma once

#include <functional>
#include <string>

namespace eng {

// Registers the reaction (replaces any earlier one). Reports made before a reaction is
// registered are kept and delivered on registration.
void SetTamperHandler(std::function<void(const std::string& what)> handler);
void ReportTampering(const std::string& what);
bool TamperingReported();
// What the latest report said ("" before any).
std::string LastTamperReport();
void ResetTamperState();  // tests

}  // namespace eng
