// Windows Firewall exceptions for the launcher, the game and the Kestra client, through the firewall's
// authorized-applications interfaces in the current profile. Failures are traced and never stop the caller. Main
// thread, during the installer's switches.
#pragma once

namespace launcher {

int addFirewallException(const wchar_t* programPath, const wchar_t* displayName);
int removeFirewallException(const wchar_t* programPath);

} // namespace launcher
