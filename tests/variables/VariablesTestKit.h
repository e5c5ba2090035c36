// What the variable tests share: a fixture with a fresh master list, undo controller, pin
// data-type table, a real logger and the variables registered as the program registers them,
// the global list made by its start-up row; and the JSON helpers for the stored fixtures.
#pragma once

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/UpwardClasses.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogCapture.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "variables/VFloatVariable.h"
#include "variables/VVariableList.h"
#include "variables/VariableDmxInput.h"
#include "variables/VariablesRegistration.h"
#include "ui/UiStyle.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <rapidjson/document.h>
#include <sstream>
#include <string>

namespace vartest
{
// The casts to the upward class T that T's own library binds as the program starts, bound for a
// test that does not register that library: as long as the object lives.
template <class T>
struct UpwardCastsBound
{
    UpwardCastsBound()
    {
        UpwardCast<T>::fn = [](VXObject* o) { return dynamic_cast<T*>(o); };
        UpwardCast<T>::toObject = [](T* t) -> VXObject* { return t; };
    }
    ~UpwardCastsBound()
    {
        UpwardCast<T>::fn = nullptr;
        UpwardCast<T>::toObject = nullptr;
    }
    UpwardCastsBound(const UpwardCastsBound&) = delete;
    UpwardCastsBound& operator=(const UpwardCastsBound&) = delete;
};

inline std::string ReadTextFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string DataPath(const std::string& name) { return std::string(VX_TEST_DATA_DIR) + "/graph/variables/" + name; }

inline rapidjson::Document Parse(const std::string& text)
{
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    EXPECT_FALSE(doc.HasParseError()) << text;
    return doc;
}

// The output of a program run on the text, e.g. jq.
inline std::string RunFilter(const std::string& command, const std::string& input)
{
    char path[] = "/tmp/vxvarsXXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    {
        std::ofstream out(path, std::ios::binary);
        out << input;
    }
    std::string result;
    if (FILE* p = popen((command + " " + path).c_str(), "r"))
    {
        char buffer[4096];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) result.append(buffer, n);
        pclose(p);
    }
    std::remove(path);
    return result;
}

class VariablesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReleaseAllObjects();
        ResetObjectIdCounter();
        BuildPinDataTypeTable();
        UiScale = 1.0f;
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
        GetVariableDmxInput().Clear();
        registrar = std::make_unique<Registrar>();
        registrar->Register(Subsystem_Variables, RegisterVariables, UnregisterVariables);
        registrar->Run(ControllerRow::GlobalVariables);
        global = GetGlobalVariableList();
        ASSERT_NE(global, nullptr);
        log.Reset();
    }
    void TearDown() override
    {
        DestroyGlobalVariableList();
        registrar.reset();
        ReleaseAllObjects();
        SetUndoController(nullptr);
        undo.reset();
        GetVariableDmxInput().Clear();
    }

    VVariableSubList* Custom() { return global->GroupList().empty() ? nullptr : global->GroupList()[0]; }
    // A Float variable appended to the group without an undo record.
    VFloatVariable* AddFloat(VVariableSubList* group)
    {
        auto* v = dynamic_cast<VFloatVariable*>(group->CreateVariable(VariableType_Float));
        EXPECT_NE(v, nullptr);
        group->Vars.items.push_back(v);
        return v;
    }
    std::string WriteGlobal(bool exposedOnly = false, JsonWriter::Style style = JsonWriter::PrettyStyle())
    {
        std::string out;
        JsonWriter w(out, style);
        WriteGlobalVariablesSection(w, exposedOnly);
        return out;
    }

    vxtest::LogCapture log;
    std::unique_ptr<UndoController> undo;
    std::unique_ptr<Registrar> registrar;
    VVariableList* global = nullptr;
};
} // namespace vartest
