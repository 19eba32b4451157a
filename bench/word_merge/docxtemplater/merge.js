// The comparison run: the template and data that word_merge wrote, merged with
// docxtemplater into one document per record, on this one thread.
//
//   node merge.js DIR
"use strict";
const fs = require("fs");
const path = require("path");
const PizZip = require("pizzip");
const Docxtemplater = require("docxtemplater");

const dir = process.argv[2];
if (!dir) {
  console.error("usage: node merge.js DIR");
  process.exit(2);
}
const template = fs.readFileSync(path.join(dir, "template_docxtemplater.docx"));
const records = JSON.parse(fs.readFileSync(path.join(dir, "data.json"), "utf8"));
const outDir = path.join(dir, "docxtemplater");
fs.mkdirSync(outDir, { recursive: true });

const start = process.hrtime.bigint();
records.forEach((record, i) => {
  const doc = new Docxtemplater(new PizZip(template), { paragraphLoop: true, linebreaks: true });
  doc.render(record);
  const bytes = doc.getZip().generate({ type: "nodebuffer", compression: "DEFLATE" });
  fs.writeFileSync(path.join(outDir, `${i + 1}.docx`), bytes);
});
const seconds = Number(process.hrtime.bigint() - start) / 1e9;
const perSecond = records.length / seconds;
const peak = process.resourceUsage().maxRSS / 1024;
console.log(`docxtemplater: ${records.length} separate documents in ${seconds.toFixed(2)} s: ` +
            `${perSecond.toFixed(0)} docs/s, peak memory ${peak.toFixed(1)} MB`);
console.log(`DT_DOCS_PER_SEC=${perSecond.toFixed(0)}`);
