#include "rt2/storage/SqliteHelper.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sqlite3.h>
#include <string>

#include "tests/support/TempHome.h"

namespace {

using vesko::SqliteHelper;
using vesko::SqlValue;

class SqliteHelperTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SqliteHelper::open(m_home.path() + "/test.db", &m_db)); }
    void TearDown() override { SqliteHelper::closeAll(); }

    bool run(const std::string& sql, std::initializer_list<SqlValue> params = {})
    {
        return SqliteHelper::exec(m_db, sql, params);
    }

    int64_t countAll(const std::string& table)
    {
        int64_t rows = -1;
        EXPECT_TRUE(SqliteHelper::count(m_db, table, "id", "", &rows));
        return rows;
    }

    vesko::test::TempHome m_home;
    sqlite3* m_db { nullptr };
};

rapidjson::Document parseJson(const std::string& text)
{
    rapidjson::Document document;
    document.Parse<rapidjson::kParseFullPrecisionFlag>(text.data(), text.size());
    EXPECT_FALSE(document.HasParseError()) << text;
    return document;
}

std::string stringOf(const rapidjson::Value& value)
{
    return value.IsString() ? std::string(value.GetString(), value.GetStringLength()) : "<not a string>";
}

TEST_F(SqliteHelperTest, HostileNamesStaySingleNames)
{
    // Each name is exactly one table, column or index: nothing in it ends the name early.
    const std::string store = "s\"; DROP TABLE keep; --";
    const std::string column = "c' , \"x";
    ASSERT_TRUE(run("CREATE TABLE keep (id PRIMARY KEY)"));
    ASSERT_TRUE(run("CREATE TABLE " + SqliteHelper::quoteName(store) + " (id PRIMARY KEY)"));
    EXPECT_TRUE(SqliteHelper::tableExists(m_db, store));
    EXPECT_TRUE(SqliteHelper::tableExists(m_db, "keep"));

    SqliteHelper::addColumn(m_db, store, column);
    EXPECT_TRUE(SqliteHelper::columnExists(m_db, store, column));
    ASSERT_TRUE(run("INSERT INTO " + SqliteHelper::quoteName(store) + " (id, "
            + SqliteHelper::quoteName(column) + ") VALUES (?, ?)",
        { std::string("k"), std::string("v") }));

    std::string row;
    ASSERT_TRUE(SqliteHelper::getRecord(m_db, store, "id", std::string("k"), &row));
    rapidjson::Document record = parseJson(row);
    ASSERT_TRUE(record.HasMember(column.c_str()));
    EXPECT_EQ(stringOf(record[column.c_str()]), "v");
    EXPECT_TRUE(SqliteHelper::tableExists(m_db, "keep"));
}

TEST_F(SqliteHelperTest, NamesWithNulAndSecondStatementsAreRefused)
{
    EXPECT_FALSE(SqliteHelper::isUsableName(std::string("a\0b", 3)));
    EXPECT_FALSE(SqliteHelper::isUsableName(""));
    ASSERT_TRUE(run("CREATE TABLE t (id PRIMARY KEY)"));
    EXPECT_FALSE(run("DELETE FROM t; DROP TABLE t"));
    EXPECT_TRUE(SqliteHelper::tableExists(m_db, "t"));
    // A double-quoted name that is no column is an error, never read as a string.
    EXPECT_FALSE(run("SELECT \"nope\" FROM t"));
}

TEST_F(SqliteHelperTest, RowTextsAreJsonOfEachColumnsType)
{
    ASSERT_TRUE(run("CREATE TABLE t (id PRIMARY KEY)"));
    SqliteHelper::addColumn(m_db, "t", "v");
    SqliteHelper::addColumn(m_db, "t", "odd \"name\"\n");
    static const char kTricky[] = "q'\"\\ \x01\x1f tab\t nul\0 end \xF0\x9F\x98\x80";
    const std::string tricky(kTricky, sizeof kTricky - 1);
    struct Case {
        SqlValue value;
        const char* what;
    };
    const Case cases[] = {
        { 1e-7, "small number" },
        { 0.1 + 0.2, "inexact sum" },
        { 5.0, "whole REAL" },
        { int64_t(9007199254740993), "large integer" },
        { tricky, "text with quotes, controls, NUL and emoji" },
        { SqlValue(), "NULL" },
        { INFINITY, "infinity" },
    };
    int64_t id = 0;
    for (const Case& c : cases)
        ASSERT_TRUE(run("INSERT INTO t (id, v) VALUES (?, ?)", { ++id, c.value })) << c.what;

    std::string rows;
    ASSERT_TRUE(SqliteHelper::getRows(m_db, "t", "", &rows));
    rapidjson::Document document = parseJson(rows);
    ASSERT_TRUE(document.IsArray());
    ASSERT_EQ(document.Size(), std::size(cases));
    EXPECT_TRUE(document[0].HasMember("odd \"name\"\n"));
    EXPECT_TRUE(document[0]["odd \"name\"\n"].IsNull()) << "a column the row lacks is null, not a string";
    EXPECT_EQ(document[0]["v"].GetDouble(), 1e-7);
    EXPECT_EQ(document[1]["v"].GetDouble(), 0.1 + 0.2);
    EXPECT_EQ(document[2]["v"].GetDouble(), 5.0);
    EXPECT_EQ(document[3]["v"].GetInt64(), 9007199254740993);
    EXPECT_EQ(stringOf(document[4]["v"]), tricky);
    EXPECT_TRUE(document[5]["v"].IsNull());
    EXPECT_TRUE(document[6]["v"].IsNull());
}

TEST_F(SqliteHelperTest, CountComparesNumericKeyTextsAsNumbers)
{
    ASSERT_TRUE(run("CREATE TABLE t (id PRIMARY KEY)"));
    ASSERT_TRUE(run("INSERT INTO t (id) VALUES (?)", { 7.0 }));
    ASSERT_TRUE(run("INSERT INTO t (id) VALUES (?)", { std::string("seven") }));
    ASSERT_TRUE(run("INSERT INTO t (id) VALUES (?)", { std::string("7 or 1=1") }));
    struct Case {
        const char* key;
        int64_t rows;
    };
    for (const Case& c : { Case { "", 3 }, Case { "7", 1 }, Case { "7.0", 1 }, Case { "seven", 1 },
             Case { "7 or 1=1", 1 }, Case { "8", 0 }, Case { "inf", 0 } }) {
        int64_t rows = -1;
        EXPECT_TRUE(SqliteHelper::count(m_db, "t", "id", c.key, &rows)) << c.key;
        EXPECT_EQ(rows, c.rows) << c.key;
    }
    int64_t rows = -1;
    EXPECT_FALSE(SqliteHelper::count(m_db, "", "id", "", &rows));
    EXPECT_FALSE(SqliteHelper::count(m_db, "missing", "id", "", &rows));
}

TEST_F(SqliteHelperTest, SchemaQueries)
{
    ASSERT_TRUE(run("CREATE TABLE t (name PRIMARY KEY)"));
    SqliteHelper::addColumn(m_db, "t", "score");
    EXPECT_TRUE(SqliteHelper::columnExists(m_db, "t", "score"));
    EXPECT_TRUE(SqliteHelper::columnExists(m_db, "t", "SCORE")) << "SQLite names ignore ASCII case";
    EXPECT_FALSE(SqliteHelper::columnExists(m_db, "t", "sco"));
    EXPECT_FALSE(SqliteHelper::columnExists(m_db, "t", "scores"));
    EXPECT_FALSE(SqliteHelper::columnExists(m_db, "missing", "score"));
    SqliteHelper::addColumn(m_db, "t", "score"); // again: left alone
    EXPECT_TRUE(run("INSERT INTO t (name, score) VALUES ('a', 1)"));

    EXPECT_EQ(SqliteHelper::getPrimaryKey(m_db, "t"), "name");
    EXPECT_EQ(SqliteHelper::getPrimaryKey(m_db, "missing"), "id");
    EXPECT_EQ(SqliteHelper::getPrimaryKey(m_db, ""), "id");

    ASSERT_TRUE(run("CREATE INDEX t_score ON t (score)"));
    EXPECT_FALSE(SqliteHelper::tableExists(m_db, "t_score")) << "an index is no table";
}

TEST_F(SqliteHelperTest, UserVersionOnlyRises)
{
    EXPECT_EQ(SqliteHelper::getUserVersion(m_db), 0);
    SqliteHelper::setUserVersion(m_db, 3);
    EXPECT_EQ(SqliteHelper::getUserVersion(m_db), 3);
    SqliteHelper::setUserVersion(m_db, 0);
    SqliteHelper::setUserVersion(m_db, -4);
    EXPECT_EQ(SqliteHelper::getUserVersion(m_db), 3);
}

TEST_F(SqliteHelperTest, RecordsAndRows)
{
    ASSERT_TRUE(run("CREATE TABLE t (id PRIMARY KEY)"));
    SqliteHelper::addColumn(m_db, "t", "group");
    std::string rows = "unchanged";
    ASSERT_TRUE(SqliteHelper::getRows(m_db, "t", "", &rows));
    EXPECT_EQ(rows, "[]");
    EXPECT_FALSE(SqliteHelper::getRows(m_db, "missing", "", &rows));
    EXPECT_EQ(rows, "[]") << "a failed statement leaves the text alone";

    ASSERT_TRUE(run("INSERT INTO t VALUES ('a', 'g'), ('b', 'g')"));
    std::string record = "kept";
    EXPECT_FALSE(SqliteHelper::getRecord(m_db, "t", "id", std::string(), &record));
    EXPECT_TRUE(SqliteHelper::getRecord(m_db, "t", "id", std::string("zzz"), &record));
    EXPECT_EQ(record, "kept");

    // Several rows match a column that is not the key: the record is one object, not two.
    record.clear();
    ASSERT_TRUE(SqliteHelper::getRecord(m_db, "t", "group", std::string("g"), &record));
    EXPECT_TRUE(parseJson(record).IsObject());

    ASSERT_TRUE(SqliteHelper::getRows(m_db, "t", "id", &rows));
    EXPECT_EQ(rows, R"([{"id":"a"},{"id":"b"}])");
}

TEST_F(SqliteHelperTest, CloseAllForgetsEveryHandle)
{
    sqlite3* second = nullptr;
    ASSERT_TRUE(SqliteHelper::open(m_home.path() + "/second.db", &second));
    ASSERT_TRUE(SqliteHelper::exec(second, "CREATE TABLE t (id PRIMARY KEY)"));
    EXPECT_TRUE(SqliteHelper::isOpen(m_db));
    SqliteHelper::closeAll();
    EXPECT_FALSE(SqliteHelper::isOpen(m_db));
    EXPECT_FALSE(SqliteHelper::isOpen(second));
    EXPECT_FALSE(SqliteHelper::exec(nullptr, "SELECT 1"));

    sqlite3* missing = nullptr;
    EXPECT_FALSE(SqliteHelper::open(m_home.path() + "/no/such/folder/x.db", &missing));
    EXPECT_EQ(missing, nullptr);
}

} // namespace
