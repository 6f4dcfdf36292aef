// The program's entry point: the framework creates the application object and runs it.
#include "app/Application.h"

START_JUCE_APPLICATION (Application)
