// Runs a function on the thread of a GUI object and waits for its result: a direct call when the
// caller is on that thread, else a blocking queued call. Close() releases every caller still
// waiting and refuses new ones, so that a window can join its workers without either side
// waiting for the other: the GUI never waits for a worker, only workers wait for the GUI.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>

class Gui_Call {
  public:
    // Calls run on the thread that context lives on (the GUI thread for a widget).
    explicit Gui_Call(QObject* context);
    ~Gui_Call();
    Gui_Call(const Gui_Call&) = delete;
    Gui_Call& operator=(const Gui_Call&) = delete;

    // The result of fn, or closed_result when the call was refused or released by Close().
    intptr_t Call(std::function<intptr_t()> fn, intptr_t closed_result = 0);
    // Queues fn without waiting; false when closed.
    bool Post(std::function<void()> fn);

    // Releases the waiting callers and refuses new ones.
    void Close();
    bool Closed() const;
    bool On_Gui_Thread() const;

  private:
    struct State;
    std::shared_ptr<State> m_State;  // shared with the queued calls
    QObject* m_Receiver;             // owned; lives on the context's thread
};
