#pragma once

#include "session/Progress.h"

#include <QString>

#include <stdexcept>

class TDataModule1;

// What a long job on the UI thread (an import, a removal, a save) needs of whoever drives it: a
// progress bar, a chance for the window to repaint between items, and a confirmation to show.
// The main window shows all of them; the command line leaves out what a terminal has no use for.
class WorkHost : public Progress
{
public:
    // Called once per item of a long walk.
    virtual void processEvents() {}
    // A confirmation at the end of a job, in the window's words.
    virtual void showMessage(const QString& text) { (void)text; }
};

// The store a job works on. Start-up keeps a window without one when the database could not be
// opened; every job then fails with the store's own error.
inline TDataModule1& requireStore(TDataModule1* store)
{
    if (!store)
        throw std::runtime_error("SQLite error: database is not open");
    return *store;
}

// Suspends a model's repainting until the scope ends, however it ends.
template <typename Model> class UpdateScope
{
public:
    explicit UpdateScope(Model& model) : m_model(model) { m_model.beginUpdate(); }
    ~UpdateScope() { release(); }
    UpdateScope(const UpdateScope&) = delete;
    UpdateScope& operator=(const UpdateScope&) = delete;
    void release()
    {
        if (m_active) {
            m_active = false;
            m_model.endUpdate();
        }
    }

private:
    Model& m_model;
    bool m_active = true;
};
