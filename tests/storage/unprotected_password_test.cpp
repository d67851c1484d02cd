/*
 * Pins the JSON format of logins stored without the vault, for single records, the whole file and
 * the create and update payloads. Reading cases pair a text with the error it should give; writing
 * cases compare the exact output. The file test goes full circle: text to record, record to text,
 * then the bytes of that text back to an equal record.
 */
#include "storage/unprotected_password.h"

#include <gtest/gtest.h>

#include "core/support/record_cases.h"

namespace quillet::storage {
namespace {

using core::testing::expect_reads;
using core::testing::rewritten;

// Has no username, website, count or flags, so it shows the values filled in for absent fields.
constexpr const char* kMinimal =
    R"({"id":"i","name":"n","abbreviation":"a","password":"p@ss","tags":[],"createdAt":"c","updatedAt":"u"})";

TEST(UnprotectedPassword, Reading) {
  // By position the thirteen elements are id, name, abbreviation, username, password, website,
  // tags, createdAt, updatedAt, useCount, autoInsertUsername, autoSubmit and disabled; eight stop
  // just before updatedAt. The counts -1 and 4294967296 lie one step outside the u32 range at
  // either end.
  expect_reads<UnprotectedPassword>({
      {kMinimal, ""},
      {R"({"id":"i","name":"n","abbreviation":"a","password":"p","username":null,"website":null,"tags":[],"createdAt":"c","updatedAt":"u"})",
       ""},
      {R"({"id":"i","name":"n","abbreviation":"a","tags":[],"createdAt":"c","updatedAt":"u"})",
       "missing field `password`"},
      {R"({"id":"i","name":"n","abbreviation":"a","password":"p","tags":[],"createdAt":"c","updatedAt":"u","useCount":-1})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"id":"i","name":"n","abbreviation":"a","password":"p","tags":[],"createdAt":"c","updatedAt":"u","useCount":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"id":"i","name":"n","abbreviation":"a","password":"p","password":"q","tags":[],"createdAt":"c","updatedAt":"u"})",
       "duplicate field `password`"},
      {R"({"id":"i","name":"n","abbreviation":"a","password":"p","tags":[],"createdAt":"c","updatedAt":"u","autoSubmit":null})",
       "invalid type: null, expected a boolean"},
      {R"(["i","n","a",null,"p",null,[],"c","u"])", ""},
      {R"(["i","n","a","user","p","site",[],"c","u",1,true,true,false])", ""},
      {R"(["i","n","a",null,"p",null,[],"c"])",
       "invalid length 8, expected struct UnprotectedPassword with 13 elements"},
      {R"("p")", "invalid type: string \"p\", expected struct UnprotectedPassword"},
  });
}

TEST(UnprotectedPassword, Writing) {
  // The null username and the unknown key old both vanish from the output, and the fields come out
  // in the record's order although the input lists them nearly backwards.
  EXPECT_EQ(
      rewritten<UnprotectedPassword>(
          R"({"updatedAt":"u","createdAt":"c","tags":[],"password":"p@ss","abbreviation":"a","name":"n","id":"i","username":null,"old":{"k":1}})"),
      R"({"id":"i","name":"n","abbreviation":"a","password":"p@ss","tags":[],)"
      R"("createdAt":"c","updatedAt":"u","useCount":0,"autoInsertUsername":false,)"
      R"("autoSubmit":false,"disabled":false})");
  // The flags are true, false, true so that two neighbours swapped by position would show up in
  // the output.
  auto login = core::parse_record<UnprotectedPassword>(
      R"(["i","n","a","","p\"w",null,["t"],"c","u",2,true,false,true])");
  ASSERT_TRUE(login.ok());
  // An empty username is still written, unlike the null website, and the quote inside the password
  // is escaped again.
  EXPECT_EQ(*core::to_compact(write_unprotected_password(*login)),
            R"({"id":"i","name":"n","abbreviation":"a","username":"","password":"p\"w",)"
            R"("tags":["t"],"createdAt":"c","updatedAt":"u","useCount":2,)"
            R"("autoInsertUsername":true,"autoSubmit":false,"disabled":true})");
}

TEST(UnprotectedPasswordData, ReadingAndWritingTheFile) {
  expect_reads<UnprotectedPasswordData>({
      {R"({"passwords":[]})", ""},
      {R"({"passwords":[],"ownerId":null})", ""},
      {R"({"ownerId":"o"})", "missing field `passwords`"},
      {R"([[],"o"])", ""},
  });
  auto data = parse_unprotected_password_data(std::string(R"({"passwords":[)") + kMinimal +
                                              R"(],"ownerId":"o"})");
  ASSERT_TRUE(data.ok());
  EXPECT_EQ(data->passwords[0].password.text(), "p@ss");
  auto text = serialize_unprotected_data(*data);
  ASSERT_TRUE(text.ok());
  const std::string& bytes = *text;
  // The view only points into the string owned by text, so text has to outlive this call. The cast
  // is needed because the reader takes unsigned bytes.
  auto again = parse_unprotected_password_data_bytes(
      {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, *data);
  // The line break and two spaces show that the file is indented, with ownerId at the top level.
  EXPECT_NE(bytes.find("\n  \"ownerId\": \"o\""), std::string::npos);
}

TEST(UnprotectedPasswordPayloads, Reading) {
  expect_reads<UnprotectedPasswordCreate>({
      {R"({"name":"n","abbreviation":"a","password":"p"})", ""},
      {R"({"name":"n","abbreviation":"a"})", "missing field `password`"},
      {R"({"name":"n","password":"p"})", "missing field `abbreviation`"},
      {R"({"name":"n","abbreviation":"a","password":"p","name":"m"})", "duplicate field `name`"},
  });
  // Only name, abbreviation and password are required here. Tags that are left out become an empty
  // list, and a null username counts as none given.
  auto create = core::parse_record<UnprotectedPasswordCreate>(
      R"({"name":"n","abbreviation":"a","password":"p","username":null})");
  ASSERT_TRUE(create.ok());
  EXPECT_TRUE(create->tags.empty());
  EXPECT_FALSE(create->auto_insert_username || create->auto_submit || create->username);

  expect_reads<UnprotectedPasswordUpdate>({
      {R"({})", ""},
      {R"({"username":null,"website":null,"disabled":null})", ""},
      {R"({"password":1})", "invalid type: integer `1`, expected a string"},
  });
  // An empty username is kept as a value while a null website reads as unset, so the two must not
  // be merged.
  auto update = core::parse_record<UnprotectedPasswordUpdate>(R"({"username":"","website":null})");
  ASSERT_TRUE(update.ok());
  EXPECT_EQ(update->username, "");
  EXPECT_FALSE(update->website);
}

}  // namespace
}  // namespace quillet::storage
