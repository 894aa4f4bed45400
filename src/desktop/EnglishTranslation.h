#pragma once

class QCoreApplication;

// The program's texts are Chinese in the sources; their English translation is compiled into
// the core, so that the window and quorvane-cli load the same one without a file to find.
class EnglishTranslation
{
public:
    // Installs the English translation on app (which owns it); false when it cannot be loaded.
    static bool install(QCoreApplication& app);
};
