#include "platform/desktop/XdgLauncher.h"

#include "platform/Log.h"

#include <QObject>
#include <QProcess>
#include <QUrl>

namespace korvane::platform {

XdgLauncher::XdgLauncher(QString program) : program_(std::move(program)), children_(std::make_unique<QObject>()) {}

XdgLauncher::~XdgLauncher()
{
    // A handler that is still starting is ended with its launcher: nobody is
    // left to hear its answer.
    for (QProcess* process : children_->findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
        process->disconnect();
        if (process->state() == QProcess::NotRunning)
            continue;
        qCInfo(lcPlatform) << "ending a handler that had not answered yet:" << process->arguments();
        process->kill();
        process->waitForFinished();
    }
}

Async<bool> XdgLauncher::LaunchUriAsync(const QUrl& uri)
{
    auto [async, completer] = Async<bool>::create();
    const QString address = QString::fromLatin1(uri.toEncoded());

    auto* process = new QProcess(children_.get());
    process->setProgram(program_);
    process->setArguments({address}); // one argument, no shell in between
    // A browser started in the foreground may talk for as long as it runs.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());

    QObject::connect(process, &QProcess::finished, process,
                     [process, completer, address](int exitCode, QProcess::ExitStatus status) {
                         const bool started = status == QProcess::NormalExit && exitCode == 0;
                         if (!started)
                             qCInfo(lcPlatform) << "no handler started for" << address << "exit" << exitCode
                                                << (status == QProcess::CrashExit ? "(crashed)" : "");
                         completer.complete(started);
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, completer, address](QProcess::ProcessError error) {
                         // Other errors are followed by finished().
                         if (error != QProcess::FailedToStart)
                             return;
                         qCInfo(lcPlatform) << "no handler started for" << address << ":" << process->errorString();
                         completer.complete(false);
                         process->deleteLater();
                     });
    process->start();
    return async;
}

} // namespace korvane::platform
