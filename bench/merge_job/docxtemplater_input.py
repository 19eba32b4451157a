"""Writes the docxtemplater side of the merge_job benchmark from the sample database:
the job's letter with each merge field turned into a docxtemplater tag, and the same
recipients' values as JSON, into the folder merge.js reads.

    docxtemplater_input.py DATABASE TEMPLATE_NAME OUT_DIR
"""
import html
import io
import json
import re
import sqlite3
import sys
import zipfile

database, template_name, out_dir = sys.argv[1:4]
db = sqlite3.connect(database)
(data,) = db.execute("SELECT DATA FROM PLUGIN WHERE TYPE = 25 AND NAME = ?", (template_name,)).fetchone()

# A merge field of the letter is a simple field whose code names TABLE_COLUMN.
FIELD = re.compile(r'<w:fldSimple w:instr="([^"]*)">.*?</w:fldSimple>', re.S)
NAME = re.compile(r'MERGEFIELD\s+"?([A-Za-z0-9_]+)"?')
fields = []


def tag(match):
    name = NAME.search(html.unescape(match.group(1))).group(1)
    if name not in fields:
        fields.append(name)
    return '<w:r><w:t xml:space="preserve">{%s}</w:t></w:r>' % name


source = zipfile.ZipFile(io.BytesIO(data))
with zipfile.ZipFile(f"{out_dir}/template_docxtemplater.docx", "w", zipfile.ZIP_DEFLATED) as out:
    for item in source.infolist():
        content = source.read(item)
        if item.filename == "word/document.xml":
            content = FIELD.sub(tag, content.decode("utf-8")).encode("utf-8")
        elif item.filename == "[Content_Types].xml":
            content = content.replace(b"template.main+xml", b"document.main+xml")
        out.writestr(item.filename, content)

# The same recipients the job merges: contacts that may be mailed and solicited, with their
# mailing address, by the columns the fields name.
columns = ", ".join(
    ("C." if f.startswith("CONTACT_") else "A.") + f.split("_", 1)[1] + " AS " + f for f in fields)
rows = db.execute(
    f"SELECT {columns} FROM CONTACT C LEFT JOIN ADDRESS A ON A.ADDRESSID = C.ADDRESSID "
    "WHERE COALESCE(C.DONOTMAIL, 'F') <> 'T' AND COALESCE(C.DONOTSOLICIT, 'F') <> 'T'")
records = [{f: ("" if v is None else str(v)) for f, v in zip(fields, row)} for row in rows]
with open(f"{out_dir}/data.json", "w", encoding="utf-8") as out:
    json.dump(records, out)
print(f"docxtemplater input: {len(records)} records, fields {', '.join(fields)}")
