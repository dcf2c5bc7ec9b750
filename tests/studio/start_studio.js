// Starts `glimmerhost studio SCENE --port 0`; address resolves to the page's address once the
// server prints it.
"use strict";
const {spawn} = require("child_process");

function startStudio(glimmerhost, scene) {
  const server = spawn(glimmerhost, ["studio", scene, "--port", "0"],
                       {stdio: ["ignore", "pipe", "inherit"]});
  const address = new Promise((resolve, reject) => {
    let said = "";
    server.stdout.on("data", (data) => {
      said += data;
      const match = said.match(/http:\/\/127\.0\.0\.1:\d+\//);
      if (match) resolve(match[0]);
    });
    server.on("exit", (code) => reject(new Error(`glimmerhost studio exited with ${code}`)));
  });
  return {server, address};
}

module.exports = {startStudio};
