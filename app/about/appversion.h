#pragma once

// The program's version numbers, as the About box and the error boxes show them.
struct AppVersion {
    int Major;
    int Minor;
    int Revision;
};

AppVersion appVersion();
