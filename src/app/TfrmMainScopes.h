#pragma once

#include "TfrmMain.h"

// Resumes a suspended model however the handler ends.
template <typename Model>
class UpdateScope
{
public:
    explicit UpdateScope(Model& model)
        : m_model(model)
    {
        m_model.beginUpdate();
    }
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

// Marks the window busy for the length of a long handler, so that no other import, removal,
// write or check run starts while it lets the event loop run.
class TfrmMain::BusyScope
{
public:
    explicit BusyScope(TfrmMain& window)
        : m_window(window)
    {
        ++m_window.m_busyDepth;
    }
    ~BusyScope() { --m_window.m_busyDepth; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    TfrmMain& m_window;
};
