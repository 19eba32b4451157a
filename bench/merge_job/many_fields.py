"""Adds to the sample database a copy of a letter whose body holds COUNT more merge
fields, taken in turn from the letter's own fields: repeated as they are (a field
written alike shares one column of the job's data source), or with --distinct each
occurrence named apart, so that each is a column of its own.

    many_fields.py DATABASE TEMPLATE_NAME NEW_NAME COUNT [--distinct]
"""
import io
import re
import sqlite3
import sys
import zipfile

database, template_name, new_name, count = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
distinct = "--distinct" in sys.argv[5:]
db = sqlite3.connect(database)
columns = [row[1] for row in db.execute("PRAGMA table_info(PLUGIN)")]
row = dict(zip(columns, db.execute("SELECT * FROM PLUGIN WHERE TYPE = 25 AND NAME = ?",
                                   (template_name,)).fetchone()))

FIELD = re.compile(r'<w:fldSimple w:instr="[^"]*">.*?</w:fldSimple>', re.S)
NAME = re.compile(r'(MERGEFIELD\s+&quot;[A-Za-z0-9]+_[A-Za-z0-9]+)(&quot;)')

source = zipfile.ZipFile(io.BytesIO(row["DATA"]))
buffer = io.BytesIO()
with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as out:
    for item in source.infolist():
        content = source.read(item)
        if item.filename == "word/document.xml":
            text = content.decode("utf-8")
            fields = FIELD.findall(text)
            assert fields and all(NAME.search(f) for f in fields), "no named fields in the letter"
            many = "".join(
                "<w:p>" + (NAME.sub(lambda m: m.group(1) + str(i) + m.group(2), fields[i % len(fields)], 1)
                           if distinct else fields[i % len(fields)]) + "</w:p>" for i in range(count))
            content = text.replace("</w:body>", many + "</w:body>").encode("utf-8")
        out.writestr(item, content)

row["PLUGINID"] = ("PBENCHD" if distinct else "PBENCHR") + str(count).zfill(5)
row["NAME"] = new_name
row["DATA"] = buffer.getvalue()
db.execute(f"INSERT INTO PLUGIN ({', '.join(row)}) VALUES ({', '.join('?' * len(row))})",
           list(row.values()))
db.commit()
