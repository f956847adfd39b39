// A library for the shared-library tests: one exported function.
extern "C" __declspec(dllexport) int krn_answer() { return 42; }
