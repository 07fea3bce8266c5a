// Gem garden: a small Phaser 3 game of our own. Its boot scene loads what a game loads (pictures,
// a sprite sheet, a sound, a level in JSON), its title scene waits for a tap, and its play scene
// lets gems fall into a cart for a fixed number of frames and shows the score. It moves by frames,
// not by the clock, so it runs the same every time and a test can compare its screens with
// golden images. Phaser 3.90.0 (phaser.min.js, MIT licence in phaser-LICENSE.md) is kept beside it.
(function () {
    "use strict";
    var width = 180;
    var height = 320;

    var game = (window.game = {
        state: "loading",
        scene: "",
        frame: 0,
        // Frames drawn in the current scene, and the one the level ended at: a test waits for a
        // screen to be shown.
        drawn: 0,
        endedAt: -1,
        score: 0,
        level: null,
        summary: function () {
            return { state: game.state, level: game.level && game.level.name, score: game.score, frame: game.frame };
        },
    });

    function label(scene, y, text, size) {
        return scene.add
            .text(width / 2, y, text, { fontFamily: "sans-serif", fontSize: size + "px", fontStyle: "bold", color: "#ffffff" })
            .setOrigin(0.5);
    }

    var Boot = new Phaser.Class({
        Extends: Phaser.Scene,
        initialize: function Boot() {
            Phaser.Scene.call(this, { key: "boot" });
        },
        preload: function () {
            this.load.image("garden", "assets/garden.png");
            this.load.spritesheet("gems", "assets/gems.png", { frameWidth: 16, frameHeight: 16 });
            this.load.image("cart", "assets/cart.png");
            this.load.audio("chime", "assets/chime.wav");
            this.load.json("level", "levels/level1.json");
            this.load.on("loaderror", function (file) {
                console.error("gem-garden: cannot load " + file.src);
            });
        },
        create: function () {
            var failed = ["garden", "cart"].filter(function (key) {
                return !this.textures.exists(key);
            }, this);
            if (!this.textures.exists("gems")) failed.push("gems");
            if (!this.cache.json.exists("level")) failed.push("level");
            if (failed.length) {
                game.state = "failed";
                console.error("gem-garden: missing " + failed.join(", "));
                return;
            }
            game.level = this.cache.json.get("level");
            console.log('gem-garden: ready, level "' + game.level.name + '"');
            this.scene.start("title");
        },
    });

    var Title = new Phaser.Class({
        Extends: Phaser.Scene,
        initialize: function Title() {
            Phaser.Scene.call(this, { key: "title" });
        },
        create: function () {
            game.state = "title";
            game.scene = "title";
            game.drawn = 0;
            this.add.image(0, 0, "garden").setOrigin(0).setScale(2);
            this.add.image(width * game.level.cart, height - 24, "cart");
            label(this, height * 0.4, game.level.name, 20);
            label(this, height * 0.55, "Tap to start", 14);
            this.input.once("pointerdown", function () {
                console.log("gem-garden: started");
                this.scene.start("play");
            }, this);
        },
        update: function () {
            game.drawn++;
        },
    });

    var Play = new Phaser.Class({
        Extends: Phaser.Scene,
        initialize: function Play() {
            Phaser.Scene.call(this, { key: "play" });
        },
        create: function () {
            game.state = "playing";
            game.scene = "play";
            game.drawn = 0;
            game.frame = 0;
            game.score = 0;
            this.add.image(0, 0, "garden").setOrigin(0).setScale(2);
            this.cartX = game.level.cart;
            this.cart = this.add.image(width * this.cartX, height - 24, "cart");
            this.gems = game.level.gems.map(function (gem) {
                var sprite = this.add.sprite(gem.x * width, -16, "gems", 0).setVisible(false);
                return { x: gem.x, delay: gem.delay, sprite: sprite, caught: false };
            }, this);
            this.scoreText = label(this, 16, "Score 0", 14);
            this.chime = this.sound.add("chime");
        },
        update: function () {
            game.drawn++;
            if (game.state !== "playing") return;
            game.frame++;
            var next = null;
            this.gems.forEach(function (gem) {
                var fallen = game.frame - gem.delay;
                if (gem.caught || fallen < 0) return;
                var y = -16 + fallen * game.level.fall;
                // The sprite sheet's frames turn the gem, one frame every four frames of play.
                gem.sprite.setVisible(y < height + 16).setPosition(gem.x * width, y).setFrame(Math.floor(fallen / 4) % 4);
                if (Math.abs(y - (height - 28)) <= game.level.fall / 2 + 1 && Math.abs(gem.x - this.cartX) * width < 20) {
                    gem.caught = true;
                    gem.sprite.setVisible(false);
                    game.score += 10;
                    this.scoreText.setText("Score " + game.score);
                    this.chime.play();
                } else if (y < height - 28 && (!next || y > next.y)) {
                    next = { x: gem.x, y: y };
                }
            }, this);
            // The cart follows the gem that falls next, so that the level plays itself.
            if (next) this.cartX += Math.max(-0.04, Math.min(0.04, next.x - this.cartX));
            this.cart.setX(width * this.cartX);
            if (game.frame >= game.level.frames) {
                game.state = "done";
                game.endedAt = game.drawn;
                label(this, height * 0.45, "Level complete", 18);
                console.log("gem-garden: level complete, score " + game.score);
            }
        },
    });

    new Phaser.Game({
        type: Phaser.AUTO,
        width: width,
        height: height,
        backgroundColor: "#000000",
        banner: false,
        scene: [Boot, Title, Play],
    });
})();
