// The FTP search of the self-update check on a thread of its own, so that a slow or silent server
// never stops the window from drawing and answering. The result is handed back on the GUI thread,
// where the boxes and the hand-off to the updater happen.
#pragma once

#include <QObject>
#include <functional>
#include <string>
#include <thread>

#include "app/ftp_client.h"
#include "app/tool_update.h"

class Update_Check_Worker {
  public:
    explicit Update_Check_Worker(CFtp& ftp) : m_Ftp(ftp) {}
    // Ends the search under way (the client's request is aborted) and joins the thread.
    ~Update_Check_Worker();
    Update_Check_Worker(const Update_Check_Worker&) = delete;
    Update_Check_Worker& operator=(const Update_Check_Worker&) = delete;

    // A search started and not yet handed back (GUI thread only).
    bool Running() const { return m_Thread.joinable(); }
    // Searches remote_dir for an archive newer than local_version with the client's settings;
    // done runs later on context's thread with the result. context must outlive this object.
    // False when a search is still running.
    bool Start(QObject* context, const std::string& remote_dir, const std::string& local_version,
               std::function<void(const Update_Check_Result&)> done);

  private:
    CFtp& m_Ftp;
    std::thread m_Thread;
};
