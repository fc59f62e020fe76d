#pragma once

// Whether this session has a bus of its own: an address in the environment, or the
// user's bus socket where the desktop puts it.
bool session_bus_in_reach();

// Without a session bus, the libraries under us (the accessibility bridge first)
// would start one for the display with dbus-launch, and it would outlive us. Called
// before the application object exists: an address that names no bus keeps every
// part of the program from starting one; the desktop controls then stay off.
void keep_bus_from_autolaunching();
