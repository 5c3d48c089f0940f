/*
 * Compares the two installed bases, table by table, with a structure written out as text, then
 * tries the rules that structure is meant to enforce. The fixture points the registry at the test
 * folder and runs InstallTables, so the tests read files made by the real installation.
 * ExpectStructure and LiveIndexes turn what SQLite reports into the same text form as the expected
 * lists, and the order of tables, fields and indexes counts too. The remaining tests insert rows
 * to see which are refused, and check the small helpers for fixed-length bytes and quoted names.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>

#include "dbstructure/connection.h"
#include "dbstructure/schema.h"
#include "dbstructure/up_date.h"
#include "platform/registry.h"
#include "platform/testing/test_env.h"

namespace vocaris {
namespace {

// The documented structure, written out independently of the code that
// creates it: "field:type:size[:req]" per field, in creation order.
const char* const kExpectedMain[] = {
    "VocarData|DateS:Date:0:req|TimeS:Time:0:req|Utilisateur:String:25:req|Questions:SmallInt|Score:SmallInt|"
    "Demandé non Répondu:Memo:240|Répondu non Demandé:Memo:240|Confusion:Memo:240|User Code:SmallInt|"
    "Session:String:15:req|Ascendant Demandé:SmallInt|Erreur sur Ascendant:SmallInt|Erreur sur Descendant:SmallInt|"
    "Lecture exacte:Memo:240|Lecture inexacte:Memo:240|Demandé:Memo:240|Duree:String:18|Gamme:String:35|"
    "Tuteur:String:25|RytParam:Blob|RytMemo:Memo:2",
    "VocarUser|Code:AutoInc|Prénom:String:25:req|Last Session:String:15|Last date:DateTime|Last score:SmallInt|"
    "Instrument:SmallInt|IntonParmValide:Boolean|JustavoParam:Bytes:32|Instrument Inter:SmallInt|"
    "InterParmvalide:Boolean|SpanivoParam:String:16|AutoSaveResult:Boolean|MeloInstrument:SmallInt|"
    "MeloParmvalide:Boolean|CantaboParam:Bytes:43|Tuteur:String:24|MidiParam:Bytes:9|MidiPvalide:Boolean|"
    "WorkParam:Integer|WorkPvalide:Boolean|NoteSize:Word|NumBar:Word|AutoSaveWParam:Boolean|Tolerance:Integer|"
    "MinLevelPat:SmallInt|MaxLevelPat:SmallInt|MinLevelSerie:SmallInt|MaxLevelSerie:SmallInt|IESelect:SmallInt|"
    "PassWord:String:128|MeloVoiceInstr:Integer|Evolution:Boolean|Schema:String:25|CurrentCycle:Memo:150|"
    "IntonParm2Valide:Boolean|MeloParm2Valide:Boolean|TimeLimited:Boolean|TimeLimitation:Time|ASLSytem:Boolean|"
    "ASLVolume:SmallInt|DateEnter:DateTime|RytAssist:Boolean|VocalRange:Word|VocalVolume:Integer|"
    "VocalAttac:Integer|FilterOn:Boolean|FilterBandPass:Integer|MeloReadSize:Integer|InstrumentalRange:Word|"
    "Transposition:Integer|CleInst:SmallInt|CleVocal:SmallInt|BoosterOn:Boolean|BoosterCoef:SmallInt|"
    "MeloTempo:Integer|MeloAdvance:Integer",
    "VocarTuteur|Prénom:String:24:req|Code:SmallInt",
    "SerieRyt|Name:String:17:req|Date:Date|Tempo:SmallInt|Numera:SmallInt|Denomina:SmallInt|Serie:Blob|"
    "Size:SmallInt|Niveau:SmallInt|Catégorie:String:12|Commentaire:Memo:2",
    "Pattern|Name:String:17:req|Date:DateTime|ValPAt:Bytes:60|SilNote:Bytes:6|Tied:Bytes:18|Numera:SmallInt|"
    "Denomina:SmallInt|Niveau:SmallInt|Catégorie:String:12|Commentaire:Memo:2",
    "Categorie|Catégorie:String:12:req",
};
// Each line is "index name|options|columns", where the index name itself holds the table name and
// a dot. An empty middle part, as for VocarData.ByUser, means neither unique nor nocase. The lines
// stand in creation order, because LiveIndexes lists them that way.
const char* const kExpectedMainIndexes[] = {
    "VocarData.indexData|unique|DateS,TimeS,Utilisateur",
    "VocarData.ByUser||Utilisateur,DateS,TimeS,Session",
    "VocarData.ByTutor||Tuteur,DateS,TimeS,Utilisateur,Session",
    "VocarUser.IndexUser|unique|Code",
    "VocarUser.ByPrenom|unique nocase|Prénom",
    "VocarTuteur.IndexTuteur|unique|Prénom",
    "VocarTuteur.ByPrenom|unique nocase|Prénom",
    "SerieRyt.IndexSerie|unique|Name",
    "Pattern.IndexPattern|unique|Name",
    "Categorie.IndexCat|unique|Catégorie",
};
// Same notation as the main base. A field without a size reads as size 0, and the 0 in
// "Activite:SmallInt:0:req" is there to keep "req" in fourth place.
const char* const kExpectedSchema[] = {
    "ShemInter|Nom:String:25:req|Sens:Boolean|Tempo:SmallInt|CountGroup:SmallInt|DataGroup:Bytes:18|"
    "Level:SmallInt|Categorie:String:15|Comment:Memo|Event:Float|time:Time|Client:Memo|Harmonie:Boolean",
    "ShemInton|Nom:String:25:req|Activite:SmallInt:0:req|Clé:SmallInt|LowNote:SmallInt|HighNote:SmallInt|"
    "StartNote:SmallInt|Mode:SmallInt|Tonic:SmallInt|ISelect:Integer|Level:SmallInt|Tempo:SmallInt|"
    "Categorie:String:15|Comment:Memo|Event:Float|time:Time|Client:Memo|LineUp:Integer|LineDown:Integer",
    "ShemMelo|Nom:String:25:req|Clé:Integer|countStartNotes:SmallInt|countFinalNotes:SmallInt|"
    "polyphonie:SmallInt|LowNote:SmallInt|HighNote:SmallInt|Mode:SmallInt|Tonic:SmallInt|ISelect:Integer|"
    "Level:SmallInt|Categorie:String:15|Comment:Memo|Event:Float|time:Time|Overlaps:Integer|Client:Memo|"
    "LineUp:Integer|LineDown:Integer|Tempo:SmallInt",
    "ShemRythmo|Nom:String:25:req|NumBar:SmallInt|WorkParam:Integer|StartTolerance:Integer|EndTolerance:Integer|"
    "Level:SmallInt|Categorie:String:15|Comment:Memo|CountPattern:SmallInt|Patterns:Blob|PatternName:Memo|"
    "Event:Float|time:Time|Dictee:Boolean|Client:Memo",
    "ShemasDirector|Nom:String:25:req|Count Cadre:SmallInt|Cadres:Memo|Instrument:Memo|Comment:Memo|"
    "Locked:Boolean|Users:Memo",
    "InstrumentList|Nom:String:25:req|Name:String:25",
};

// How each documented type must appear in the file.
QString ExpectedDeclaredType(const QString& type, int size) {
  if (type == "String") return QString("VARCHAR(%1)").arg(size);
  if (type == "Bytes") return QString("BINARY(%1)").arg(size);
  // "Memo:240" becomes TEXT(240), while a bare "Memo" arrives with size 0 and becomes TEXT.
  if (type == "Memo") return size ? QString("TEXT(%1)").arg(size) : "TEXT";
  static const QHash<QString, QString> plain = {
      {"SmallInt", "SMALLINT"}, {"Integer", "INTEGER"}, {"Word", "SMALLINT UNSIGNED"}, {"Boolean", "BOOLEAN"},
      {"Float", "FLOAT"},       {"Date", "DATE"},       {"Time", "TIME"},               {"DateTime", "DATETIME"},
      {"AutoInc", "INTEGER"},   {"Blob", "BLOB"}};
  // A type name that is not in the map comes out with a question mark in front, so a slip in the
  // expected lists shows in the failure message instead of passing as an empty type.
  return plain.value(type, "?" + type);
}

class Schema : public ::testing::Test {
protected:
  // The VocarBase value has to be written before InstallTables runs, as it names the folder under
  // which the tests then look for Base/Base.abs and ShemaBase/SchemaBase.abs.
  void SetUp() override {
    TRegistry reg(RegistryRoot::LocalMachine);
    ASSERT_TRUE(reg.OpenKey("Software\\Ormavel\\Vocaris", true));
    reg.WriteString("VocarBase", testing::TestBaseFolder());
    ASSERT_TRUE(InstallTables());
  }
  // The tests hold their database handles in local variables, which are gone by the time this
  // runs.
  void TearDown() override { CloseVocarDatabase("schema_test"); }
  // Both bases are opened under the one connection name, so a test that needs the second must
  // first let go of the first. ExistingOnly is used because the file has to come from
  // InstallTables.
  QSqlDatabase Open(const QString& relative) {
    return OpenVocarDatabase(testing::TestBaseFolder() + "/" + relative, "schema_test", OpenMode::ExistingOnly);
  }

  // Compares tables, fields and indexes of an open file with the expected text.
  void ExpectStructure(QSqlDatabase db, const char* const* tables, int tableCount) {
    QSqlQuery q(db);
    // The session counts are derived data, checked by their own tests.
    ASSERT_TRUE(q.exec("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                       "AND name NOT IN ('VocarDataJour', 'VocarDataUtilisateur') ORDER BY rowid"));
    // Ordering by rowid follows creation order, so the right tables in the wrong order still fail.
    // The sqlite_ filter drops SQLite's own tables, such as the sqlite_sequence that AUTOINCREMENT
    // brings in. The names are read out in full here because q is used again for each table below.
    QStringList liveTables;
    while (q.next()) liveTables << q.value(0).toString();
    QStringList expectedTables;
    for (int t = 0; t < tableCount; ++t) {
      const QStringList parts = QString::fromUtf8(tables[t]).split('|');
      expectedTables << parts[0];
      ASSERT_TRUE(q.exec(QString("PRAGMA table_info(%1)").arg(QuoteIdentifier(parts[0]))));
      // In a table_info row, column 1 is the field name, 2 the declared type and 3 the NOT NULL
      // flag.
      QStringList live, expected;
      while (q.next())
        live << QString("%1 %2%3").arg(q.value(1).toString(), q.value(2).toString(),
                                       q.value(3).toInt() ? " NOT NULL" : "");
      for (int i = 1; i < parts.size(); ++i) {
        // "Utilisateur:String:25:req" splits into four parts and gives "Utilisateur VARCHAR(25)
        // NOT NULL". For "Code:SmallInt" the third and fourth parts do not exist; value() then
        // returns an empty string, which reads as size 0 and not required.
        const QStringList f = parts[i].split(':');
        expected << QString("%1 %2%3").arg(f[0], ExpectedDeclaredType(f[1], f.value(2).toInt()),
                                           f.value(3) == "req" ? " NOT NULL" : "");
      }
      EXPECT_EQ(live, expected) << parts[0].toStdString();
    }
    EXPECT_EQ(liveTables, expectedTables);
  }

  // Builds lines such as "VocarUser.ByPrenom|unique nocase|Prénom". Indexes that SQLite creates by
  // itself for a constraint have no SQL text, so the IS NOT NULL condition leaves them out.
  QStringList LiveIndexes(QSqlDatabase db) {
    QStringList out;
    // Two queries are needed: info reads the columns of one index while q is still stepping
    // through the list.
    QSqlQuery q(db), info(db);
    q.exec("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY rowid");
    while (q.next()) {
      const QString name = q.value(0).toString();
      const QString sql = q.value(1).toString();
      QStringList cols;
      // The dot inside the index name makes the quoting necessary.
      info.exec(QString("PRAGMA index_info(%1)").arg(QuoteIdentifier(name)));
      while (info.next()) cols << info.value(2).toString();
      QStringList options;
      if (sql.startsWith("CREATE UNIQUE")) options << "unique";
      // index_info gives column names but no collation, so that is read from the text of the
      // CREATE statement.
      if (sql.contains("COLLATE VOCAR_NOCASE")) options << "nocase";
      out << name + "|" + options.join(' ') + "|" + cols.join(',');
    }
    return out;
  }
};

TEST_F(Schema, TheMainBaseHasEveryDocumentedTableFieldAndIndex) {
  QSqlDatabase db = Open("Base/Base.abs");
  ASSERT_TRUE(db.isOpen());
  ExpectStructure(db, kExpectedMain, std::size(kExpectedMain));
  QStringList expected;
  for (const char* i : kExpectedMainIndexes) expected << QString::fromUtf8(i);
  EXPECT_EQ(LiveIndexes(db), expected);
}

TEST_F(Schema, TheCurriculumBaseHasEveryDocumentedTableFieldAndIndex) {
  QSqlDatabase db = Open("ShemaBase/SchemaBase.abs");
  ASSERT_TRUE(db.isOpen());
  ExpectStructure(db, kExpectedSchema, std::size(kExpectedSchema));
  // Each curriculum table has a single index, on Nom, so its line follows from the table name: the
  // first gives "ShemInter.idxPrimaryKey|unique|Nom".
  QStringList expected;
  for (const char* table : kExpectedSchema)
    expected << QString::fromUtf8(table).section('|', 0, 0) + ".idxPrimaryKey|unique|Nom";
  EXPECT_EQ(LiveIndexes(db), expected);
}

TEST_F(Schema, NamesAreUniqueWhateverTheirLetterCaseAccentsIncluded) {
  QSqlDatabase db = Open("Base/Base.abs");
  QSqlQuery q(db);
  // The accented pair matters because SQLite's built-in NOCASE folds ASCII letters alone: it would
  // take "Élise" and "éLISE" for two names.
  const struct {
    const char* table;
    const char* first;
    const char* second;
    bool secondAccepted;
  } cases[] = {
      {"VocarUser", "Élise", "éLISE", false},
      {"VocarUser", "Anne", "ANNE", false},
      {"VocarUser", "Eve", "Ève", true},  // another letter, not another case
      {"VocarTuteur", "Mme Dupré", "MME DUPRÉ", false},
      {"VocarTuteur", "Paul", "Pauline", true},
  };
  // Rows stay in the base from one case to the next, so a new case needs a first name that does
  // not clash with those already accepted in its table.
  for (const auto& c : cases) {
    q.prepare(QString("INSERT INTO %1 (\"Prénom\") VALUES (?)").arg(c.table));
    q.addBindValue(QString::fromUtf8(c.first));
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    q.prepare(QString("INSERT INTO %1 (\"Prénom\") VALUES (?)").arg(c.table));
    q.addBindValue(QString::fromUtf8(c.second));
    EXPECT_EQ(q.exec(), c.secondAccepted) << c.first << " / " << c.second;
  }
  // Lookups by name elsewhere are exact.
  q.prepare("SELECT count(*) FROM VocarUser WHERE \"Prénom\" = ?");
  q.addBindValue(QString::fromUtf8("élise"));
  ASSERT_TRUE(q.exec() && q.next());
  // "Élise" is stored, yet "élise" finds nothing: the collation belongs to the index and does not
  // change a plain comparison on the field.
  EXPECT_EQ(q.value(0).toInt(), 0);
}

TEST_F(Schema, RequiredFieldsAndKeysAreEnforced) {
  QSqlDatabase main = Open("Base/Base.abs");
  QSqlQuery q(main);
  const char* const complete = "('2024-05-10','10:00:00.000','Anne','Spanivo')";
  EXPECT_TRUE(q.exec(QString("INSERT INTO VocarData (DateS,TimeS,Utilisateur,Session) VALUES %1").arg(complete)));
  // The same row again breaks the unique index on DateS, TimeS and Utilisateur.
  EXPECT_FALSE(q.exec(QString("INSERT INTO VocarData (DateS,TimeS,Utilisateur,Session) VALUES %1").arg(complete)));
  for (const char* missing : {"DateS", "TimeS", "Utilisateur", "Session"}) {
    QStringList fields = {"DateS", "TimeS", "Utilisateur", "Session"};
    // The date differs from the row stored above, so a refusal comes from the field left out and
    // not from a duplicate key.
    QStringList values = {"'2024-05-11'", "'10:00:00.000'", "'Anne'", "'Spanivo'"};
    const int i = fields.indexOf(missing);
    fields.removeAt(i);
    values.removeAt(i);
    EXPECT_FALSE(q.exec(QString("INSERT INTO VocarData (%1) VALUES (%2)").arg(fields.join(','), values.join(','))))
        << missing;
  }
  // Codes count up and are never given again, so old results never point at a new pupil.
  ASSERT_TRUE(q.exec("INSERT INTO VocarUser (\"Prénom\") VALUES ('A')"));
  ASSERT_TRUE(q.exec("INSERT INTO VocarUser (\"Prénom\") VALUES ('B')"));
  ASSERT_TRUE(q.exec("DELETE FROM VocarUser WHERE \"Prénom\" = 'B'"));
  ASSERT_TRUE(q.exec("INSERT INTO VocarUser (\"Prénom\") VALUES ('C')"));
  ASSERT_TRUE(q.exec("SELECT Code FROM VocarUser ORDER BY Code"));
  QList<int> codes;
  while (q.next()) codes << q.value(0).toInt();
  // A got 1 and B got 2. With B deleted, a plain integer key would hand 2 to C; the expected 3
  // shows that the base remembers the highest code given.
  EXPECT_EQ(codes, (QList<int>{1, 3}));
  // The statement is ended and the handle dropped before Open takes the same connection name for
  // the other file.
  q.finish();
  main = QSqlDatabase();

  QSqlDatabase schema = Open("ShemaBase/SchemaBase.abs");
  QSqlQuery s(schema);
  EXPECT_TRUE(s.exec("INSERT INTO ShemInter (Nom) VALUES ('Cycle 1')"));
  // Nom is unique within its own table: the repeat is refused here, while ShemMelo accepts the
  // same name on the next line.
  EXPECT_FALSE(s.exec("INSERT INTO ShemInter (Nom) VALUES ('Cycle 1')"));
  EXPECT_TRUE(s.exec("INSERT INTO ShemMelo (Nom) VALUES ('Cycle 1')"));
  EXPECT_FALSE(s.exec("INSERT INTO ShemInton (Nom) VALUES ('Cycle 2')"));  // Activite is required
}

TEST(SchemaHelpers, FixedBytesKeepTheirLength) {
  // The length is passed because a QByteArray built from the bare literal would stop at the first
  // zero byte. Short input is padded with zeros at the end, and in the next check long input loses
  // its tail.
  EXPECT_EQ(FixedBytes("ABC", 5), QByteArray("ABC\0\0", 5));
  EXPECT_EQ(FixedBytes("ABCDEF", 4), QByteArray("ABCD"));
  EXPECT_EQ(FixedBytes(QByteArray(), 2), QByteArray(2, '\0'));
  // A double quote inside a name is doubled, as SQL requires within a quoted identifier.
  EXPECT_EQ(QuoteIdentifier("a\"b"), "\"a\"\"b\"");
}

}  // namespace
}  // namespace vocaris
