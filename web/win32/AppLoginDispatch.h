// The page's window.external: an IDispatch with one method, AppLogin(text).
// A call goes to LoginBridge::OnCall with the origin of the document the
// browser shows at that moment; the answer is the call's result (a boolean).
#pragma once

#include <oaidl.h>

#include <functional>
#include <string>

#include "app/LoginBridge.h"

inline constexpr DISPID kDispIdAppLogin = 1;

// A new object with one reference. `documentUrl` gives the current document's
// address (the browser's LocationURL).
IDispatch* MakeAppLoginDispatch(LoginBridge& bridge, PageHost& host,
                                std::function<std::wstring()> documentUrl);
