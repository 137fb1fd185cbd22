#pragma once
// The application: its start-up runs the main window modally and ends the program with it.
#include "win/Application.h"

class QuorvisApp : public win::Application {
public:
    // Always false: the main window has run and closed, no message loop follows.
    bool StartUp() override;
};
