#include "sys/Paths.h"

#include <QDir>
#include <QStandardPaths>

#include <sys/stat.h>

namespace sys {

std::string PicturesFolder()
{
    // Qt reads XDG_CONFIG_HOME/user-dirs.dirs and falls back to ~/Pictures or the home folder.
    // Files go into a sub-folder of it, and only that last level is ever created, so a configured
    // folder that does not exist falls back to the home folder too.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    if (folder.isEmpty())
        folder = QDir::currentPath();
    return QDir::cleanPath(folder).toStdString();
}

bool CreateLastFolderLevel(const std::string& path)
{
    return ::mkdir(path.c_str(), 0777) == 0;
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

} // namespace sys
