#pragma once
// The script that gives the page window.__PELK__, run before the page's own scripts.
namespace pelk {

// Name of the script message handler the bridge posts calls to.
inline constexpr const char* kBridgeHandlerName = "pelk";

const char* bridge_script();

}  // namespace pelk
