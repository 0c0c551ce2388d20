// Keeps the program from starting a desktop session bus of its own where the session has none.
#pragma once

// Qt talks to the session's message bus on its own (themes, accessibility). Where a platform's bus
// library would start a bus when it finds none, the program, which writes nothing and leaves
// nothing behind, must not let it. Each platform answers in its own file (linux/, windows/, wasm/).
namespace SessionBus {

// Call before the application object is made.
void StartNoneOfOwn();

} // namespace SessionBus
