#include "notebook/NotebookLog.h"

#include "core/KivHome.h"

QString NotebookLog::url(const QString& call) { return KivHome::root() + "/calls/" + call + "/notebook.jsonl"; }
