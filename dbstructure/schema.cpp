/*
 * Holds the table descriptions of both databases and turns them into SQL. The two Build functions
 * list fields and indexes as plain data, and the accessors keep one built copy of each list for
 * the life of the process. CreateStatements walks a description, taking the column type from
 * DeclaredType, the index name from StoredIndexName and the quoting from QuoteIdentifier. The
 * order of tables, fields and indexes in the data is the order in which they are created, so
 * moving an entry changes the layout of a new file.
 */
#include "dbstructure/schema.h"

#include <QByteArray>

namespace vocaris {

namespace {

using F = FieldType;

// The three flags are positional: primary, unique, caseInsensitive. A primary index is also marked
// unique, and that second flag is the one CreateStatements reads, so the key becomes a unique
// index rather than a PRIMARY KEY clause.
IndexDef Primary(const char* name, QStringList fields) { return {name, std::move(fields), true, true, false}; }
// The index compares with kNoCaseCollation. A connection must have that collation registered
// before it creates the index or writes to its table, otherwise SQLite reports an unknown
// collation.
IndexDef UniqueNoCase(const char* name, QStringList fields) { return {name, std::move(fields), false, true, true}; }
// Neither unique nor folded: rows with equal values are accepted, and the index only speeds up
// lookups and ordering.
IndexDef Plain(const char* name, QStringList fields) { return {name, std::move(fields), false, false, false}; }

// Nothing here checks that an index names fields its table has, so the spelling, accents and
// blanks included, must agree between the two lists. The last value of a field is `required`,
// which becomes NOT NULL without a default: an insert has to supply those fields.
std::vector<TableDef> BuildMainTables() {
  std::vector<TableDef> t;
  // A second row with the same DateS, TimeS and Utilisateur is refused by indexData. Tuteur may be
  // null, while Session, the last column of both plain indexes, may not.
  t.push_back({"VocarData",
               {{"DateS", F::Date, 0, true},
                {"TimeS", F::Time, 0, true},
                {"Utilisateur", F::String, 25, true},
                {"Questions", F::SmallInt, 0, false},
                {"Score", F::SmallInt, 0, false},
                {"Demandé non Répondu", F::Memo, 240, false},
                {"Répondu non Demandé", F::Memo, 240, false},
                {"Confusion", F::Memo, 240, false},
                {"User Code", F::SmallInt, 0, false},
                {"Session", F::String, 15, true},
                {"Ascendant Demandé", F::SmallInt, 0, false},
                {"Erreur sur Ascendant", F::SmallInt, 0, false},
                {"Erreur sur Descendant", F::SmallInt, 0, false},
                {"Lecture exacte", F::Memo, 240, false},
                {"Lecture inexacte", F::Memo, 240, false},
                {"Demandé", F::Memo, 240, false},
                {"Duree", F::String, 18, false},
                {"Gamme", F::String, 35, false},
                {"Tuteur", F::String, 25, false},
                {"RytParam", F::Blob, 0, false},
                {"RytMemo", F::Memo, 2, false}},
               {Primary("indexData", {"DateS", "TimeS", "Utilisateur"}),
                // Not part of the documented structure: it serves the lists of
                // one pupil's sessions by date and the per-pupil counts; the
                // session name lets a list of one activity skip the other rows
                // without reading them.
                Plain("ByUser", {"Utilisateur", "DateS", "TimeS", "Session"}),
                // Likewise for the sessions a tutor's pupils saved, day by day.
                Plain("ByTutor", {"Tuteur", "DateS", "TimeS", "Utilisateur", "Session"})}});
  // Code is the only AutoInc field. It carries no `required` flag because an INTEGER PRIMARY KEY
  // is never null in SQLite: inserting null makes it pick the next number. IndexUser is a further
  // unique index on that same column, and ByPrenom keeps two pupils from having names that differ
  // only in case.
  t.push_back({"VocarUser",
               {{"Code", F::AutoInc, 0, false},
                {"Prénom", F::String, 25, true},
                {"Last Session", F::String, 15, false},
                {"Last date", F::DateTime, 0, false},
                {"Last score", F::SmallInt, 0, false},
                {"Instrument", F::SmallInt, 0, false},
                {"IntonParmValide", F::Boolean, 0, false},
                {"JustavoParam", F::Bytes, 32, false},
                {"Instrument Inter", F::SmallInt, 0, false},
                {"InterParmvalide", F::Boolean, 0, false},
                {"SpanivoParam", F::String, 16, false},
                {"AutoSaveResult", F::Boolean, 0, false},
                {"MeloInstrument", F::SmallInt, 0, false},
                {"MeloParmvalide", F::Boolean, 0, false},
                {"CantaboParam", F::Bytes, 43, false},
                {"Tuteur", F::String, 24, false},
                {"MidiParam", F::Bytes, 9, false},
                {"MidiPvalide", F::Boolean, 0, false},
                {"WorkParam", F::Integer, 0, false},
                {"WorkPvalide", F::Boolean, 0, false},
                {"NoteSize", F::Word, 0, false},
                {"NumBar", F::Word, 0, false},
                {"AutoSaveWParam", F::Boolean, 0, false},
                {"Tolerance", F::Integer, 0, false},
                {"MinLevelPat", F::SmallInt, 0, false},
                {"MaxLevelPat", F::SmallInt, 0, false},
                {"MinLevelSerie", F::SmallInt, 0, false},
                {"MaxLevelSerie", F::SmallInt, 0, false},
                {"IESelect", F::SmallInt, 0, false},
                {"PassWord", F::String, kPasswordFieldSize, false},
                {"MeloVoiceInstr", F::Integer, 0, false},
                {"Evolution", F::Boolean, 0, false},
                {"Schema", F::String, 25, false},
                {"CurrentCycle", F::Memo, 150, false},
                {"IntonParm2Valide", F::Boolean, 0, false},
                {"MeloParm2Valide", F::Boolean, 0, false},
                {"TimeLimited", F::Boolean, 0, false},
                {"TimeLimitation", F::Time, 0, false},
                {"ASLSytem", F::Boolean, 0, false},
                {"ASLVolume", F::SmallInt, 0, false},
                {"DateEnter", F::DateTime, 0, false},
                {"RytAssist", F::Boolean, 0, false},
                {"VocalRange", F::Word, 0, false},
                {"VocalVolume", F::Integer, 0, false},
                {"VocalAttac", F::Integer, 0, false},
                {"FilterOn", F::Boolean, 0, false},
                {"FilterBandPass", F::Integer, 0, false},
                {"MeloReadSize", F::Integer, 0, false},
                {"InstrumentalRange", F::Word, 0, false},
                {"Transposition", F::Integer, 0, false},
                {"CleInst", F::SmallInt, 0, false},
                {"CleVocal", F::SmallInt, 0, false},
                {"BoosterOn", F::Boolean, 0, false},
                {"BoosterCoef", F::SmallInt, 0, false},
                {"MeloTempo", F::Integer, 0, false},
                {"MeloAdvance", F::Integer, 0, false}},
               {Primary("IndexUser", {"Code"}), UniqueNoCase("ByPrenom", {"Prénom"})}});
  // Both indexes cover Prénom but compare differently: IndexTuteur sees "Paul" and "PAUL" as two
  // names, and ByPrenom, through its collation, refuses the second.
  t.push_back({"VocarTuteur",
               {{"Prénom", F::String, 24, true}, {"Code", F::SmallInt, 0, false}},
               {Primary("IndexTuteur", {"Prénom"}), UniqueNoCase("ByPrenom", {"Prénom"})}});
  // The key has no folding collation, so names differing only in case, such as "Valse" and
  // "valse", are two separate rows here. The same holds for Pattern and Categorie.
  t.push_back({"SerieRyt",
               {{"Name", F::String, 17, true},
                {"Date", F::Date, 0, false},
                {"Tempo", F::SmallInt, 0, false},
                {"Numera", F::SmallInt, 0, false},
                {"Denomina", F::SmallInt, 0, false},
                {"Serie", F::Blob, 0, false},
                {"Size", F::SmallInt, 0, false},
                {"Niveau", F::SmallInt, 0, false},
                {"Catégorie", F::String, 12, false},
                {"Commentaire", F::Memo, 2, false}},
               {Primary("IndexSerie", {"Name"})}});
  // Date holds a date and time here, whereas the field of the same name in SerieRyt is a plain
  // date.
  t.push_back({"Pattern",
               {{"Name", F::String, 17, true},
                {"Date", F::DateTime, 0, false},
                {"ValPAt", F::Bytes, 60, false},
                {"SilNote", F::Bytes, 6, false},
                {"Tied", F::Bytes, 18, false},
                {"Numera", F::SmallInt, 0, false},
                {"Denomina", F::SmallInt, 0, false},
                {"Niveau", F::SmallInt, 0, false},
                {"Catégorie", F::String, 12, false},
                {"Commentaire", F::Memo, 2, false}},
               {Primary("IndexPattern", {"Name"})}});
  // Catégorie has the same width, 12, as the Catégorie fields of SerieRyt and Pattern.
  // CreateStatements writes no foreign key, so the base itself does not stop those tables from
  // naming a category that has no row here.
  t.push_back({"Categorie", {{"Catégorie", F::String, 12, true}}, {Primary("IndexCat", {"Catégorie"})}});
  return t;
}

// Every curriculum table starts with its key `Nom`.
TableDef CycleTable(const char* name, std::vector<FieldDef> rest) {
  // `rest` must not contain Nom again, since SQLite refuses a table with a repeated column name.
  // The index name is the same for each table built here and becomes distinct only through
  // StoredIndexName.
  TableDef t{name, {{"Nom", F::String, 25, true}}, {Primary("idxPrimaryKey", {"Nom"})}};
  t.fields.insert(t.fields.end(), rest.begin(), rest.end());
  return t;
}

// The memo fields of these tables have size 0, which DeclaredType writes as TEXT without a length.
std::vector<TableDef> BuildSchemaTables() {
  std::vector<TableDef> t;
  t.push_back(CycleTable("ShemInter", {{"Sens", F::Boolean, 0, false},
                                       {"Tempo", F::SmallInt, 0, false},
                                       {"CountGroup", F::SmallInt, 0, false},
                                       {"DataGroup", F::Bytes, 18, false},
                                       {"Level", F::SmallInt, 0, false},
                                       {"Categorie", F::String, 15, false},
                                       {"Comment", F::Memo, 0, false},
                                       {"Event", F::Float, 0, false},
                                       {"time", F::Time, 0, false},
                                       {"Client", F::Memo, 0, false},
                                       {"Harmonie", F::Boolean, 0, false}}));
  // Activite is the one required field besides Nom in this database, so a row cannot be inserted
  // with the name alone.
  t.push_back(CycleTable("ShemInton", {{"Activite", F::SmallInt, 0, true},
                                       {"Clé", F::SmallInt, 0, false},
                                       {"LowNote", F::SmallInt, 0, false},
                                       {"HighNote", F::SmallInt, 0, false},
                                       {"StartNote", F::SmallInt, 0, false},
                                       {"Mode", F::SmallInt, 0, false},
                                       {"Tonic", F::SmallInt, 0, false},
                                       {"ISelect", F::Integer, 0, false},
                                       {"Level", F::SmallInt, 0, false},
                                       {"Tempo", F::SmallInt, 0, false},
                                       {"Categorie", F::String, 15, false},
                                       {"Comment", F::Memo, 0, false},
                                       {"Event", F::Float, 0, false},
                                       {"time", F::Time, 0, false},
                                       {"Client", F::Memo, 0, false},
                                       {"LineUp", F::Integer, 0, false},
                                       {"LineDown", F::Integer, 0, false}}));
  // Clé is an Integer here and a SmallInt in ShemInton. Both declared types have integer affinity,
  // so SQLite stores the values alike.
  t.push_back(CycleTable("ShemMelo", {{"Clé", F::Integer, 0, false},
                                      {"countStartNotes", F::SmallInt, 0, false},
                                      {"countFinalNotes", F::SmallInt, 0, false},
                                      {"polyphonie", F::SmallInt, 0, false},
                                      {"LowNote", F::SmallInt, 0, false},
                                      {"HighNote", F::SmallInt, 0, false},
                                      {"Mode", F::SmallInt, 0, false},
                                      {"Tonic", F::SmallInt, 0, false},
                                      {"ISelect", F::Integer, 0, false},
                                      {"Level", F::SmallInt, 0, false},
                                      {"Categorie", F::String, 15, false},
                                      {"Comment", F::Memo, 0, false},
                                      {"Event", F::Float, 0, false},
                                      {"time", F::Time, 0, false},
                                      {"Overlaps", F::Integer, 0, false},
                                      {"Client", F::Memo, 0, false},
                                      {"LineUp", F::Integer, 0, false},
                                      {"LineDown", F::Integer, 0, false},
                                      {"Tempo", F::SmallInt, 0, false}}));
  t.push_back(CycleTable("ShemRythmo", {{"NumBar", F::SmallInt, 0, false},
                                        {"WorkParam", F::Integer, 0, false},
                                        {"StartTolerance", F::Integer, 0, false},
                                        {"EndTolerance", F::Integer, 0, false},
                                        {"Level", F::SmallInt, 0, false},
                                        {"Categorie", F::String, 15, false},
                                        {"Comment", F::Memo, 0, false},
                                        {"CountPattern", F::SmallInt, 0, false},
                                        {"Patterns", F::Blob, 0, false},
                                        {"PatternName", F::Memo, 0, false},
                                        {"Event", F::Float, 0, false},
                                        {"time", F::Time, 0, false},
                                        {"Dictee", F::Boolean, 0, false},
                                        {"Client", F::Memo, 0, false}}));
  t.push_back(CycleTable("ShemasDirector", {{"Count Cadre", F::SmallInt, 0, false},
                                            {"Cadres", F::Memo, 0, false},
                                            {"Instrument", F::Memo, 0, false},
                                            {"Comment", F::Memo, 0, false},
                                            {"Locked", F::Boolean, 0, false},
                                            {"Users", F::Memo, 0, false}}));
  t.push_back(CycleTable("InstrumentList", {{"Name", F::String, 25, false}}));
  return t;
}

}  // namespace

// The search folds accented letters too: "PRÉNOM" finds Prénom, but "Prenom" without the accent
// does not. The pointer leads into `fields`, so it is valid only while this TableDef exists and
// its vector is unchanged.
const FieldDef* TableDef::Field(const QString& fieldName) const {
  for (const FieldDef& f : fields)
    if (QString::fromUtf8(f.name).compare(fieldName, Qt::CaseInsensitive) == 0) return &f;
  return nullptr;
}

// The list is built on the first call, which C++ makes thread-safe for a local static. Later calls
// return the same object, so references and Field pointers taken from it stay valid until the
// program exits.
const std::vector<TableDef>& MainBaseTables() {
  static const std::vector<TableDef> tables = BuildMainTables();
  return tables;
}

const std::vector<TableDef>& SchemaBaseTables() {
  static const std::vector<TableDef> tables = BuildSchemaTables();
  return tables;
}

const std::vector<TableDef>& DatabaseTables(VocarDatabase which) {
  return which == VocarDatabase::Main ? MainBaseTables() : SchemaBaseTables();
}

// Inner quotes are doubled before the outer ones are added; the other order would double the outer
// ones as well. For example, a"b becomes "a""b". Quoting is what makes names with blanks, such as
// User Code, usable as columns.
QString QuoteIdentifier(const QString& name) {
  QString quoted = name;
  quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// SQLite derives a column's affinity from words within the declared type: INT gives integer, CHAR
// or TEXT gives text, BLOB none, FLOA real, and the rest, such as DATE or BOOLEAN, numeric.
// Changing a spelling can therefore change how values are stored. Under numeric affinity a text
// like '2001-02-03' is not a number and stays text.
QString DeclaredType(const FieldDef& field) {
  switch (field.type) {
    case F::String: return QStringLiteral("VARCHAR(%1)").arg(field.size);
    case F::SmallInt: return QStringLiteral("SMALLINT");
    case F::Integer: return QStringLiteral("INTEGER");
    // The name contains INT, hence integer affinity; SQLite does not enforce UNSIGNED, so negative
    // values are not refused.
    case F::Word: return QStringLiteral("SMALLINT UNSIGNED");
    case F::Boolean: return QStringLiteral("BOOLEAN");
    case F::Float: return QStringLiteral("FLOAT");
    case F::Date: return QStringLiteral("DATE");
    case F::Time: return QStringLiteral("TIME");
    case F::DateTime: return QStringLiteral("DATETIME");
    // Numeric affinity leaves blobs untouched, but SQLite does not enforce the length. A writer
    // has to bring the value to size first, which is what FixedBytes does.
    case F::Bytes: return QStringLiteral("BINARY(%1)").arg(field.size);
    // It has to be exactly INTEGER: SQLite accepts AUTOINCREMENT on no other type.
    case F::AutoInc: return QStringLiteral("INTEGER");
    case F::Blob: return QStringLiteral("BLOB");
    // The size is only recorded in the declaration: a TEXT(2) column still takes longer texts.
    case F::Memo: return field.size > 0 ? QStringLiteral("TEXT(%1)").arg(field.size) : QStringLiteral("TEXT");
  }
  // Reached only for a value outside the enumeration. With no default case, a compiler can warn
  // when a new FieldType is not handled above.
  return QString();
}

// The dot is part of the name, so it must go through QuoteIdentifier; unquoted, SQLite would read
// the table name as a database name.
QString StoredIndexName(const TableDef& table, const IndexDef& index) {
  return table.Name() + QLatin1Char('.') + QString::fromUtf8(index.name);
}

// The table comes first because its indexes refer to it, and the statements are to be run in list
// order. None says IF NOT EXISTS, so running them on a base that already has the table fails.
// VocarTuteur gives three: the table, a unique index on "Prénom", and a unique index on "Prénom"
// COLLATE VOCAR_NOCASE.
QStringList CreateStatements(const TableDef& table) {
  QStringList columns;
  for (const FieldDef& f : table.fields) {
    QString column = QuoteIdentifier(QString::fromUtf8(f.name)) + QLatin1Char(' ') + DeclaredType(f);
    // Codes are never reused, so results keep pointing at the right pupil.
    if (f.type == F::AutoInc) column += QLatin1String(" PRIMARY KEY AUTOINCREMENT");
    // Comes after the type and any key clause, so VocarTuteur's first column reads "Prénom"
    // VARCHAR(24) NOT NULL.
    if (f.required) column += QLatin1String(" NOT NULL");
    columns << column;
  }
  QStringList statements;
  statements << QStringLiteral("CREATE TABLE %1 (\n  %2\n)").arg(QuoteIdentifier(table.Name()), columns.join(",\n  "));
  for (const IndexDef& index : table.indexes) {
    QStringList parts;
    for (const QString& field : index.fields) {
      QString part = QuoteIdentifier(field);
      // The collation belongs to the index, not to the column. A query comparing the column
      // without naming the collation is case-sensitive and cannot use this index for the lookup.
      if (index.caseInsensitive) part += QLatin1String(" COLLATE ") + QLatin1String(kNoCaseCollation);
      parts << part;
    }
    statements << QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                      .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(),
                           QuoteIdentifier(StoredIndexName(table, index)), QuoteIdentifier(table.Name()),
                           parts.join(QLatin1String(", ")));
  }
  return statements;
}

// With size 4, "ab" becomes those two bytes and two zeros, a six-byte value keeps its first four,
// and an empty one becomes four zeros. The original length is not kept, so a reader cannot tell
// padding from zeros that belonged to the value.
QByteArray FixedBytes(const QByteArray& value, int size) {
  QByteArray out = value.left(size);
  if (out.size() < size) out.append(size - out.size(), '\0');
  return out;
}

// Folding does not depend on the locale and keeps accents: "ÉLODIE" and "élodie" give the same
// result, "Elodie" another. Names checked in code with this agree with the unique indexes only
// while the collation folds in the same way.
QString FoldName(const QString& name) { return name.toCaseFolded(); }

}  // namespace vocaris
