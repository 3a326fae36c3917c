/*
 * Lists the builds to watch: the current host alone when it is embedded, otherwise all hosts. The
 * list is built on the first call and stays fixed afterwards.
 */
#include "core/CallWatcher.h"

#include "core/PavixHost.h"

const QList<QPair<QString, QString>>& CallWatcher::envs() {
    static const QList<QPair<QString, QString>> value = [] {
        QList<QPair<QString, QString>> list;
        const PavixHost& current = PavixHost::current();
        if (current.isEmbedded()) {
            list.append({current.env, current.cliName});
        } else {
            for (const PavixHost& host : PavixHost::all()) list.append({host.env, host.cliName});
        }
        return list;
    }();
    return value;
}
