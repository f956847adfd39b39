// Placeholder: filled in with the GTK window.
#include "ui/MainDlg.h"

struct MainDlg::Impl {};

MainDlg::MainDlg() : impl_(std::make_unique<Impl>()) {}
MainDlg::~MainDlg() = default;
int MainDlg::DoModal() { return 0; }
bool MainDlg::DestroyWindow() { return true; }
std::int64_t MainDlg::NativeHandle() const { return 0; }
