// The page's window.external: an IDispatchEx with one method, AppLogin(text).
// A call goes to LoginBridge::OnCall with the origins the view gives for it:
// the calling document's (named by the script engine's caller, when it names
// one) and the top document's. The answer is the call's result (a boolean).
#pragma once

#include <oaidl.h>
#include <servprov.h>

#include <functional>
#include <string>
#include <vector>

#include "app/LoginBridge.h"

inline constexpr DISPID kDispIdAppLogin = 1;

// The origins a call is judged by.
struct AppLoginOrigins {
    std::string frame;                   // the calling document's
    std::vector<std::string> ancestors;  // its parent's first, up to the top document's
    std::string top;                     // the top document's, as the view reads it
};

// A new object with one reference. `originsOf` gives the origins of a call
// whose script engine passed `caller` (null for a plain IDispatch::Invoke).
IDispatch* MakeAppLoginDispatch(LoginBridge& bridge, PageHost& host,
                                std::function<AppLoginOrigins(IServiceProvider* caller)> originsOf);
