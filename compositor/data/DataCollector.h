#pragma once

#include "misc/Object.h"

namespace CmdLine
{
class MosaroCmdLine;
}

namespace Core
{
class MosrProject;
}

namespace Data
{

class DataSet;

// Turns one source of values into data-set values; stores no message of its own.
class DataCollector : public Object
{
public:
    explicit DataCollector(DataSet* dataSet) : dataSet(dataSet) {}
    virtual bool CollectData() = 0;

protected:
    DataSet* dataSet;
};

// Collects the parsed switch values.
class DataCollector_CmdLine : public DataCollector
{
public:
    DataCollector_CmdLine(DataSet* dataSet, CmdLine::MosaroCmdLine* cmdLine)
        : DataCollector(dataSet), cmdLine(cmdLine) {}
    bool CollectData() override;

private:
    CmdLine::MosaroCmdLine* cmdLine;
};

// Collects the values of a loaded project file.
class DataCollector_Project : public DataCollector
{
public:
    DataCollector_Project(DataSet* dataSet, Core::MosrProject* project)
        : DataCollector(dataSet), project(project) {}
    bool CollectData() override;

private:
    Core::MosrProject* project;
};

} // namespace Data
