// What the plug-in's DLL entry needs of the MinGW-w64 build's structured-exception translator.
#ifndef PVW_WINDOWS_SE_TRANSLATOR_H
#define PVW_WINDOWS_SE_TRANSLATOR_H

// Takes down what installing a translator set up in this module: removes the vectored handler and
// forgets every thread's translator. Called when the module is freed, after its static destructors.
void PvwReleaseTranslation();

#endif  // PVW_WINDOWS_SE_TRANSLATOR_H
