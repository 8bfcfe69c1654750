#include "app/update_check_worker.h"

#include <QMetaObject>

Update_Check_Worker::~Update_Check_Worker() {
    if (m_Thread.joinable()) {
        m_Ftp.Abort();
        m_Thread.join();
    }
}

bool Update_Check_Worker::Start(QObject* context, const std::string& remote_dir,
                                const std::string& local_version,
                                std::function<void(const Update_Check_Result&)> done) {
    if (m_Thread.joinable()) {
        return false;
    }
    m_Ftp.Clear_Abort();
    m_Thread = std::thread([this, context, remote_dir, local_version, done = std::move(done)] {
        const Update_Check_Result result = Search_Tool_Update(m_Ftp, remote_dir, local_version);
        // Queued to the context object, which outlives this thread (the worker's destructor joins
        // it first); a call still queued when the context goes is dropped with it.
        QMetaObject::invokeMethod(
            context,
            [this, result, done] {
                if (m_Thread.joinable()) {
                    m_Thread.join();
                }
                done(result);
            },
            Qt::QueuedConnection);
    });
    return true;
}
