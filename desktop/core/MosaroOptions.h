#pragma once

#include <QString>
#include <QStringList>

#include "misc/OptionSet.h"

namespace Core
{

// The desktop program's options: the general store plus the recent-projects list,
// kept in "Config/Mosaro.cfg" below the program folder.
class MosaroOptions : public Misc::OptionSet
{
public:
    // Most recent projects kept in the list.
    static constexpr int MaxRecentProjects = 8;

    MosaroOptions() = default;
    ~MosaroOptions() override = default;

    static QString GetConfigFile();
    bool LoadConfig();

    void AddRecentProject(const QString& path);
    QStringList GetRecentProjects() const { return recentProjects; }

    void LoadRecentProjects();
    void SaveRecentProjects();

protected:
    void OnResetOptions() override {}
    void OnLoadOptions() override;
    void OnSaveOptions() override;

private:
    QStringList recentProjects;
};

} // namespace Core
