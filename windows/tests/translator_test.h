#ifndef PVW_WINDOWS_TESTS_TRANSLATOR_TEST_H
#define PVW_WINDOWS_TESTS_TRANSLATOR_TEST_H

#include <string>

void RunTranslatorTests();
// Runs the child part of a translator test; false when the mode is not one of them.
bool RunTranslatorChild(const std::wstring& mode);

#endif  // PVW_WINDOWS_TESTS_TRANSLATOR_TEST_H
