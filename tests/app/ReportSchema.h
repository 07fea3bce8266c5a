#pragma once

// Every report a runner test reads is checked against the report's JSON Schema
// (docs/run-report.schema.json), so that the schema users validate with stays true.

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/schema.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <string>

#include "tests/app/ProcessSupport.h"

namespace vesko::test {

inline const rapidjson::SchemaDocument& reportSchema()
{
    static const rapidjson::Document document = [] {
        rapidjson::Document parsed;
        parsed.Parse(readFile(VESKO_SOURCE_DIR "/docs/run-report.schema.json").c_str());
        if (parsed.HasParseError())
            ADD_FAILURE() << "the report schema is not JSON: "
                          << rapidjson::GetParseError_En(parsed.GetParseError());
        return parsed;
    }();
    static const rapidjson::SchemaDocument schema(document);
    return schema;
}

// Whether `text` is a report the schema accepts; the reason when it is not.
inline ::testing::AssertionResult matchesReportSchema(const std::string& text)
{
    rapidjson::Document report;
    report.Parse(text.c_str());
    if (report.HasParseError())
        return ::testing::AssertionFailure() << "the report is not JSON: " << text;
    rapidjson::SchemaValidator validator(reportSchema());
    if (report.Accept(validator))
        return ::testing::AssertionSuccess();
    rapidjson::StringBuffer where;
    validator.GetInvalidSchemaPointer().StringifyUriFragment(where);
    rapidjson::StringBuffer what;
    validator.GetInvalidDocumentPointer().StringifyUriFragment(what);
    return ::testing::AssertionFailure()
        << "the report breaks the schema's " << where.GetString() << " ("
        << validator.GetInvalidSchemaKeyword() << ") at " << what.GetString() << ": " << text;
}

} // namespace vesko::test
