// The three probes that describe the machine in every event report. Each runs
// anew on every call, keeps no state and never fails: it gives a text,
// possibly empty or in a fallback form.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/DeviceInfo.h"

// Name of the newest Windows version the system satisfies, or empty.
std::string GetOsName();
// The first Ethernet adapter's address, "XX:XX:XX:XX:XX:XX", or empty.
std::string GetMacAddress();
// A fresh GUID "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", or, when none can be
// made, the processor-based fallback of 16 hexadecimal digits.
std::string GetUdid();

bool IsVersionOrGreater(unsigned major, unsigned minor, unsigned servicePack);

// The rules behind the probes, apart from the system's answers.
using VersionTest = std::function<bool(unsigned major, unsigned minor, unsigned servicePack)>;
std::string OsNameFor(const VersionTest& test);
std::string MacAddressOf(const std::vector<platform::NetworkAdapter>& adapters);
std::string FormatGuid(const platform::Guid& guid);
std::string FormatProcessorFallback(const platform::ProcessorSignature& cpu);
